#!/usr/bin/env bash
# Runs Quorlith's benchmark twice: offscreen (every figure, the raster speed
# included), then on a private Xvfb with openbox (the figures that involve
# the window system).
# Figures are printed as they come; bench/README.md holds those of a run.
#
#   bench/run.sh [BUILD_DIR]    BUILD_DIR defaults to $QUORLITH_BUILD_DIR or
#                               build; it is configured (Release) when it does
#                               not exist, and the benchmark is built in it.
#
# Environment: QUORLITH_BENCH_SECONDS, the length of each event-loop
# measurement (default 1).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-${QUORLITH_BUILD_DIR:-$SOURCE_DIR/build}}
SECONDS_EACH=${QUORLITH_BENCH_SECONDS:-1}

if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --target quorlith_bench -- -j2 >/dev/null
BENCH=$BUILD_DIR/bench/quorlith_bench

# Nothing of the caller's desktop leaks in: no display, settings or style.
WORK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorlith-bench.XXXXXX")
trap 'rm -rf "$WORK_DIR"' EXIT
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_QPA_PLATFORM
export HOME=$WORK_DIR/home XDG_RUNTIME_DIR=$WORK_DIR/runtime
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"

echo "== offscreen"
"$BENCH" --seconds "$SECONDS_EACH" 2>"$WORK_DIR/offscreen.log"

echo
echo "== Xvfb 1024x768x24 with openbox"
QT_QPA_PLATFORM=xcb "$SOURCE_DIR/tests/with-xvfb.sh" --wm \
    "$BENCH" --sections cdf --seconds "$SECONDS_EACH" 2>"$WORK_DIR/xcb.log"
