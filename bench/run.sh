#!/usr/bin/env bash
# Runs Quorlith's benchmark twice, offscreen and on an X server of its own
# (Xvfb, 1024x768x24, with openbox as window manager), and prints the figures
# of both runs as one set of Markdown tables for the README.
#
#   bench/run.sh [BUILD_DIR]    BUILD_DIR defaults to $QUORLITH_BUILD_DIR or
#                               build; it is configured (Release) when it does
#                               not exist, and the benchmark is built in it.
#
# Environment: QUORLITH_BENCH_SECONDS, the length of each event-loop
# measurement (default 1); QUORLITH_BENCH_RESULTS, a file that keeps the
# raw figures (default: a temporary file, removed at the end).
#
# Whatever happens, the Xvfb and openbox started here are stopped on exit.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-${QUORLITH_BUILD_DIR:-$SOURCE_DIR/build}}
SECONDS_EACH=${QUORLITH_BENCH_SECONDS:-1}
SCREEN=1024x768x24

WORK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorlith-bench.XXXXXX")
XVFB_PID=
OPENBOX_PID=

stop_process()
{
    local pid=$1 i
    [[ -n $pid ]] || return 0
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 40; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup()
{
    local status=$?
    stop_process "$OPENBOX_PID"
    stop_process "$XVFB_PID"
    rm -rf "$WORK_DIR"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- build -----------------------------------------------------------------

if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --target quorlith_bench -- -j2 >/dev/null
BENCH=$BUILD_DIR/bench/quorlith_bench
[[ -x $BENCH ]] || { echo "no benchmark at $BENCH" >&2; exit 1; }

RESULTS=${QUORLITH_BENCH_RESULTS:-$WORK_DIR/results.tsv}
: >"$RESULTS"

# Nothing of the caller's desktop leaks in: no display, settings or style.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_QPA_PLATFORM
export HOME=$WORK_DIR/home XDG_RUNTIME_DIR=$WORK_DIR/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
export QT_FONT_DPI=96

# --- offscreen: every figure -----------------------------------------------

echo "== offscreen"
"$BENCH" --sections abcdef --seconds "$SECONDS_EACH" --results "$RESULTS" 2>"$WORK_DIR/offscreen.log"

# --- Xvfb: the figures that involve the window system ----------------------

for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian packages xvfb openbox x11-utils)" >&2; exit 1; }
done

# Xvfb writes the display number it took once it accepts clients.
: >"$WORK_DIR/display"
Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -noreset 3>"$WORK_DIR/display" >"$WORK_DIR/xvfb.log" 2>&1 &
XVFB_PID=$!
for ((i = 0; i < 100; i++)); do
    grep -qx '[0-9][0-9]*' "$WORK_DIR/display" && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
done
grep -qx '[0-9][0-9]*' "$WORK_DIR/display" || { echo "Xvfb did not start:" >&2; cat "$WORK_DIR/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$WORK_DIR/display")"

openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$WORK_DIR/openbox.log" 2>&1 &
OPENBOX_PID=$!
for ((i = 0; i < 100; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    || { echo "openbox did not start on $DISPLAY" >&2; exit 1; }

echo
echo "== Xvfb $SCREEN on $DISPLAY with openbox"
QT_QPA_PLATFORM=xcb "$BENCH" --sections cdf --seconds "$SECONDS_EACH" --results "$RESULTS" 2>"$WORK_DIR/xcb.log"

# --- the tables ------------------------------------------------------------

echo
"$BENCH" --table "$RESULTS"
