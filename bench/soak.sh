#!/usr/bin/env bash
# Soak: the real program draws for a long time in each mode (point, line,
# circle) at the dialog's design-time settings, each on its own Xvfb with
# openbox; resident memory is read at the start and at the end. Not a test:
# it takes as long as it is told (default ten minutes, all modes at once).
#
#   bench/soak.sh [BUILD_DIR] [SECONDS]
#
# With SOAK_SHOTS=<folder> it also saves a screenshot of each mode at the end.
set -euo pipefail
build=${1:-${QUORLITH_BUILD_DIR:-build}}
seconds=${2:-600}
binary="$build/quorlith"
[ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

start_mode() { # mode, number of Down presses in the type group
    local mode=$1 downs=$2 display
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$work/$mode.display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$work/$mode.display" ] && break; sleep 0.1; done
    display=":$(head -n1 "$work/$mode.display")"
    DISPLAY=$display openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$binary" >/dev/null 2>&1 &
    local app=$!
    pids+=($app)
    echo "$app" >"$work/$mode.pid"
    echo "$display" >"$work/$mode.dpy"
    # The dialog opens after the three-second splash, with "Ready!" focused.
    for _ in $(seq 100); do
        DISPLAY=$display xdotool search --name '^Pattern Maker$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 0.5
    local keys=(Tab Tab Tab Tab)
    for _ in $(seq "$downs"); do keys+=(Down); done
    keys+=(shift+Tab shift+Tab shift+Tab shift+Tab space)
    DISPLAY=$display xdotool key --delay 80 "${keys[@]}"
}

start_mode point 0
start_mode line 1
start_mode circle 2
sleep 10
declare -A first
for mode in point line circle; do first[$mode]=$(rss_kb "$(cat "$work/$mode.pid")"); done
echo "Soak: $seconds s per mode, all three at once, on $(nproc) CPUs"
sleep "$seconds"
echo
echo "| Mode | resident at 10 s | resident at the end | growth |"
echo "|---|---:|---:|---:|"
for mode in point line circle; do
    pid=$(cat "$work/$mode.pid")
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "| $mode | ${first[$mode]} kB | ended early | |"
        continue
    fi
    last=$(rss_kb "$pid")
    if [ -n "${SOAK_SHOTS:-}" ]; then
        mkdir -p "$SOAK_SHOTS"
        DISPLAY=$(cat "$work/$mode.dpy") import -window root "$SOAK_SHOTS/$mode.png"
    fi
    echo "| $mode | ${first[$mode]} kB | $last kB | $((last - ${first[$mode]})) kB |"
done
