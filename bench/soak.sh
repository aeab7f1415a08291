#!/usr/bin/env bash
# Soak: the real program draws for a long time in each mode (point, line,
# circle) at the dialog's design-time settings, the three at once, each on a
# private Xvfb with openbox; resident memory is read 10 s after "Ready!" and
# SECONDS later. Not a test: it takes as long as it is told (default ten
# minutes). bench/run.sh runs it last.
#
#   bench/soak.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/programs/programs.sh"

if [ "${1:-}" = --mode ]; then
    # One mode, on the X server tests/with-xvfb.sh started for it.
    mode=$2 binary=$3 downs=$4 seconds=$5
    xdotool=$(program xdotool)
    rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
    QT_QPA_PLATFORM=xcb "$binary" >/dev/null 2>&1 &
    app=$!
    trap 'kill "$app" 2>/dev/null || true' EXIT
    # The dialog opens after the three-second splash, with "Ready!" focused;
    # keys go to it once it has the focus.
    dialog=
    for _ in $(seq 200); do
        dialog=$("$xdotool" search --name '^Pattern Maker$' 2>/dev/null | head -n1) || true
        [ -n "$dialog" ] && [ "$("$xdotool" getactivewindow 2>/dev/null)" = "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || { echo "| $mode | the dialog did not open | | |"; exit 0; }
    keys=(Tab Tab Tab Tab)
    for _ in $(seq "$downs"); do keys+=(Down); done
    keys+=(shift+Tab shift+Tab shift+Tab shift+Tab space)
    "$xdotool" key --delay 80 "${keys[@]}"
    sleep 10
    first=$(rss_kb "$app")
    sleep "$seconds"
    if ! kill -0 "$app" 2>/dev/null; then
        echo "| $mode | $first kB | ended early | |"
        exit 0
    fi
    last=$(rss_kb "$app")
    echo "| $mode | $first kB | $last kB | $((last - first)) kB |"
    exit 0
fi

build=${1:-${QUORLITH_BUILD_DIR:-build}}
seconds=${2:-600}
binary=$(cd "$build" && pwd)/quorlith
[ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
downs=0
for mode in point line circle; do
    "$here/../tests/with-xvfb.sh" --wm "$0" --mode "$mode" "$binary" "$downs" "$seconds" >"$work/$mode" &
    pids+=($!)
    downs=$((downs + 1))
done
echo "Soak: $seconds s per mode, all three at once, on $(nproc) CPUs"
wait "${pids[@]}"
echo
echo "| Mode | resident at 10 s | resident at the end | growth |"
echo "|---|---:|---:|---:|"
cat "$work/point" "$work/line" "$work/circle"
