#!/usr/bin/env bash
# Runs Quorlith's benchmark offscreen (every figure, the raster speed
# included), then where users draw: on private Xvfb servers with openbox at
# 1024 x 768, 3840 x 2160 and 7680 x 4320, and as a native Wayland client of
# a headless weston at 1024 x 768 and 3840 x 2160 (the figures that involve
# the window system, with (b) on an image of the screen's size).
# Figures are printed as they come; bench/README.md holds those of a run.
#
#   bench/run.sh [BUILD_DIR]    BUILD_DIR defaults to $QUORLITH_BUILD_DIR or
#                               build; it is configured (Release) when it does
#                               not exist, and the benchmark is built in it.
#
# Environment: QUORLITH_BENCH_SECONDS, the length of each event-loop
# measurement (default 1); QUORLITH_BENCH_SYSTEMS, which of offscreen, xvfb
# and weston to run (default all three, for example "weston" alone).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-${QUORLITH_BUILD_DIR:-$SOURCE_DIR/build}}
SECONDS_EACH=${QUORLITH_BENCH_SECONDS:-1}
SYSTEMS=" ${QUORLITH_BENCH_SYSTEMS:-offscreen xvfb weston} "
# The screens of the window-system runs.
XVFB_SCREENS=(1024x768 3840x2160 7680x4320)
WESTON_SCREENS=(1024x768 3840x2160)
# How long a window manager or compositor may take to start, in seconds.
START_TIMEOUT=20

if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --target quorlith_bench -- -j2 >/dev/null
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

# Waits up to START_TIMEOUT seconds until the command succeeds; fails at
# once when the server with that pid has ended.
wait_for() { # pid command...
    local pid=$1 deadline=$((SECONDS + START_TIMEOUT))
    shift
    until "$@"; do
        kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)) || return 1
        sleep 0.02
    done
}

# The CPU time a process has used so far, user and system, in clock ticks.
cpu_ticks() { # pid
    # The fields after the command's name in parentheses: utime and stime
    # are the 12th and 13th of them.
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# The benchmark, its messages in the log; they are shown when it fails.
# With a server's pid and name, it then prints the CPU time the server used
# meanwhile: the window system's own work, which shares the machine's CPUs.
run_bench() { # log [--server PID NAME] benchmark-options...
    local log=$1 server= name= before start=$EPOCHREALTIME ticks
    shift
    if [[ $1 == --server ]]; then
        server=$2 name=$3
        shift 3
        before=$(cpu_ticks "$server")
    fi
    if ! "$BENCH" "$@" 2>"$log"; then
        echo "the benchmark failed:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    if [[ -n $server ]]; then
        ticks=$(($(cpu_ticks "$server") - before))
        awk -v ticks="$ticks" -v hz="$(getconf CLK_TCK)" -v start="$start" -v end="$EPOCHREALTIME" -v name="$name" 'BEGIN {
            wall = end - start
            share = wall > 0 ? 100 * ticks / hz / wall : 0
            printf "(w) %-50s %.1f s of CPU in %.1f s (%.0f %% of one CPU)\n", name " while the benchmark ran",
                ticks / hz, wall, share }'
    fi
}

# The benchmark on a private Xvfb with openbox, as the window tests run
# (tests/with-xvfb.sh), on a screen of the given size.
on_xvfb() { # WIDTHxHEIGHT benchmark-options...
    local screen=$1 log=$WORK_DIR/xcb-$1.log
    shift
    start_xvfb "$WORK_DIR" "${screen}x24"
    STARTED+=("$xvfb_pid")
    local -x DISPLAY=$xvfb_display
    local started=true
    start_openbox "$WORK_DIR" || started=false
    STARTED+=("${openbox_pid:-}")
    $started || exit 1
    QT_QPA_PLATFORM=xcb run_bench "$log" --server "$xvfb_pid" Xvfb "$@"
    stop_started
}

# The benchmark as a native Wayland client of a headless weston (drawing with
# pixman, as without a GPU) whose one output has the given size.
on_weston() { # WIDTHxHEIGHT benchmark-options...
    local screen=$1 socket=wl-bench-$1 log=$WORK_DIR/wayland-$1.log
    shift
    "$WESTON" --backend=headless-backend.so --use-pixman --width="${screen%x*}" --height="${screen#*x}" \
        --socket="$socket" --idle-time=0 >"$WORK_DIR/weston-$screen.log" 2>&1 &
    local weston_pid=$!
    STARTED+=("$weston_pid")
    # Clients may connect once the socket is there.
    if ! wait_for "$weston_pid" test -S "$XDG_RUNTIME_DIR/$socket"; then
        echo "weston did not open its socket $socket within $START_TIMEOUT s:" >&2
        cat "$WORK_DIR/weston-$screen.log" >&2
        exit 1
    fi
    WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland run_bench "$log" --server "$weston_pid" weston "$@"
    stop_started
}

if [[ $SYSTEMS == *" offscreen "* ]]; then
    echo "== offscreen"
    run_bench "$WORK_DIR/offscreen.log" --seconds "$SECONDS_EACH"
fi

[[ $SYSTEMS == *" xvfb "* ]] || XVFB_SCREENS=()
[[ $SYSTEMS == *" weston "* ]] || WESTON_SCREENS=()
for screen in "${XVFB_SCREENS[@]}"; do
    echo
    echo "== Xvfb ${screen}x24 with openbox"
    # The input latency at the smallest screen only.
    sections=bcf
    [[ $screen == "${XVFB_SCREENS[0]}" ]] && sections=bcdf
    on_xvfb "$screen" --sections "$sections" --seconds "$SECONDS_EACH"
done

for screen in "${WESTON_SCREENS[@]}"; do
    echo
    echo "== weston $screen, headless, pixman; native Wayland client"
    on_weston "$screen" --sections bcf --seconds "$SECONDS_EACH"
done
