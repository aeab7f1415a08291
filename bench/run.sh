#!/usr/bin/env bash
# Runs Quorlith's benchmark offscreen, then where users draw: on private Xvfb
# servers with openbox at 1024 x 768, 3840 x 2160 and 7680 x 4320, and as a
# native Wayland client of a headless weston at 1024 x 768 and 3840 x 2160;
# then as a native Wayland client of mutter and of KWin, each nested in an
# Xvfb as the end-to-end tests run them, at the same two sizes; then the
# soak (bench/soak.sh). bench/README.md says what each figure means.
#
#   bench/run.sh [BUILD_DIR]    BUILD_DIR defaults to $QUORLITH_BUILD_DIR or
#                               build; it is configured (Release) when it does
#                               not exist, and the benchmark and the program
#                               are built in it.
#
# Environment: QUORLITH_BENCH_SECONDS, the length of each event-loop
# measurement (default 1); QUORLITH_SOAK_SECONDS, how long the soak draws in
# each mode (default 600); QUORLITH_BENCH_SYSTEMS, which of offscreen, xvfb,
# weston, mutter, kwin and soak to run (default all, for example "weston"
# alone).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-${QUORLITH_BUILD_DIR:-$SOURCE_DIR/build}}
SECONDS_EACH=${QUORLITH_BENCH_SECONDS:-1}
SOAK_SECONDS=${QUORLITH_SOAK_SECONDS:-600}
SYSTEMS=" ${QUORLITH_BENCH_SYSTEMS:-offscreen xvfb weston mutter kwin soak} "
# The screens of the window-system runs.
XVFB_SCREENS=(1024x768 3840x2160 7680x4320)
WESTON_SCREENS=(1024x768 3840x2160)
NESTED_SCREENS=(1024x768 3840x2160)
# How long a compositor may take to open its socket, in seconds.
START_TIMEOUT=20

if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --target quorlith_bench quorlith -- -j2 >/dev/null
BENCH=$BUILD_DIR/bench/quorlith_bench

# start_xvfb, start_openbox, and program for the programs the tests and the
# benchmark start.
source "$SOURCE_DIR/tests/xvfb.sh"
WESTON=$(program weston)

# Nothing of the caller's desktop leaks in: no display, settings or style.
WORK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorlith-bench.XXXXXX")
# The servers this script started and has not stopped yet.
STARTED=()
stop_started() {
    local pid
    for pid in "${STARTED[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${STARTED[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    STARTED=()
}
trap 'stop_started; rm -rf "$WORK_DIR"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_QPA_PLATFORM
export HOME=$WORK_DIR/home XDG_RUNTIME_DIR=$WORK_DIR/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"

# The benchmark, its messages in the log; they are shown when it fails.
run_bench() { # log benchmark-options...
    local log=$1
    shift
    if ! "$BENCH" "$@" --seconds "$SECONDS_EACH" 2>"$log"; then
        echo "the benchmark failed:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
}

# The benchmark on a private Xvfb with openbox, as the window tests run
# (tests/with-xvfb.sh), on a screen of the given size.
on_xvfb() { # WIDTHxHEIGHT benchmark-options...
    local screen=$1
    shift
    start_xvfb "$WORK_DIR" "${screen}x24"
    STARTED+=("$xvfb_pid")
    local -x DISPLAY=$xvfb_display
    local started=true
    start_openbox "$WORK_DIR" || started=false
    STARTED+=("${openbox_pid:-}")
    $started || exit 1
    QT_QPA_PLATFORM=xcb run_bench "$WORK_DIR/xcb-$screen.log" "$@"
    stop_started
}

# The benchmark as a native Wayland client of a headless weston (drawing with
# pixman, as without a GPU) whose one output has the given size.
on_weston() { # WIDTHxHEIGHT benchmark-options...
    local screen=$1 socket=wl-bench-$1
    shift
    "$WESTON" --backend=headless-backend.so --use-pixman --width="${screen%x*}" --height="${screen#*x}" \
        --socket="$socket" --idle-time=0 >"$WORK_DIR/weston-$screen.log" 2>&1 &
    STARTED+=("$!")
    wait_for_socket "$!" "$socket" "$WORK_DIR/weston-$screen.log"
    WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland run_bench "$WORK_DIR/wayland-$screen.log" "$@"
    stop_started
}

# Returns once the compositor pid has opened socket, where clients may
# connect; fails with its log when it ends first or takes too long.
wait_for_socket() { # pid socket log
    local pid=$1 socket=$2 log=$3 deadline=$((SECONDS + START_TIMEOUT))
    until [[ -S $XDG_RUNTIME_DIR/$socket ]]; do
        if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= deadline)); then
            echo "the compositor did not open its socket $socket within $START_TIMEOUT s:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.02
    done
}

# The benchmark as a native Wayland client of mutter or KWin, each nested in
# an Xvfb of its own (its output a window there) with a session bus of its
# own, as the end-to-end tests run them (tests/e2e/harness/desktops.py).
# Both composite with OpenGL drawn in software here, and both keep a buffer
# until their next repaint after the next one came.
on_nested() { # mutter|kwin WIDTHxHEIGHT benchmark-options...
    local compositor=$1 screen=$2 socket=wl-bench-$1-$2 log=$WORK_DIR/$1-$2.log
    shift 2
    start_xvfb "$WORK_DIR" "${screen}x24"
    STARTED+=("$xvfb_pid")
    local -x DISPLAY=$xvfb_display
    local bus
    bus=$("$(program dbus-daemon)" --session --fork --print-address=1 --print-pid=1)
    STARTED+=("${bus##*$'\n'}")
    local -x DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    if [[ $compositor == mutter ]]; then
        MUTTER_DEBUG_DUMMY_MODE_SPECS=$screen "$(program mutter)" --nested --wayland --no-x11 \
            --wayland-display="$socket" >"$log" 2>&1 &
    else
        # The installed binary carries file capabilities, which a process
        # here may not take; a copy has none.
        cp "$(program kwin_wayland)" "$WORK_DIR/kwin_wayland"
        "$WORK_DIR/kwin_wayland" --x11-display "$DISPLAY" --width "${screen%x*}" --height "${screen#*x}" \
            --socket "$socket" >"$log" 2>&1 &
    fi
    STARTED+=("$!")
    wait_for_socket "$!" "$socket" "$log"
    WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland run_bench "$WORK_DIR/wayland-$compositor-$screen.log" "$@"
    stop_started
}

if [[ $SYSTEMS == *" offscreen "* ]]; then
    echo "== offscreen"
    run_bench "$WORK_DIR/offscreen.log"
fi

[[ $SYSTEMS == *" xvfb "* ]] || XVFB_SCREENS=()
[[ $SYSTEMS == *" weston "* ]] || WESTON_SCREENS=()
for screen in "${XVFB_SCREENS[@]}"; do
    echo
    echo "== Xvfb ${screen}x24 with openbox"
    # The input latency and a finished picture's CPU share at the smallest
    # screen only.
    sections=c
    [[ $screen == "${XVFB_SCREENS[0]}" ]] && sections=cdf
    on_xvfb "$screen" --sections "$sections"
done

for screen in "${WESTON_SCREENS[@]}"; do
    echo
    echo "== weston $screen, headless, pixman; native Wayland client"
    sections=c
    [[ $screen == "${WESTON_SCREENS[0]}" ]] && sections=cf
    on_weston "$screen" --sections "$sections"
done

for compositor in mutter kwin; do
    [[ $SYSTEMS == *" $compositor "* ]] || continue
    for screen in "${NESTED_SCREENS[@]}"; do
        echo
        echo "== $compositor $screen, nested in Xvfb; native Wayland client"
        on_nested "$compositor" "$screen" --sections c
    done
done

if [[ $SYSTEMS == *" soak "* ]]; then
    echo
    echo "== soak"
    "$SOURCE_DIR/bench/soak.sh" "$BUILD_DIR" "$SOAK_SECONDS"
fi
