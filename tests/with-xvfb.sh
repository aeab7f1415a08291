#!/usr/bin/env bash
# Runs a command on a private Xvfb server (screen 1024x768x24) whose display
# number the server picks itself, so parallel runs never race for one. With
# --wm, openbox manages its windows, and the command starts once openbox says
# it is there. Server and window manager stop when the command ends.
#
#   with-xvfb.sh [--wm] COMMAND [ARGS...]
#
# Used by the window tests on X11, the benchmark and the soak run.
set -euo pipefail
wm=false
if [ "${1:-}" = --wm ]; then
    wm=true
    shift
fi
source "$(dirname "$0")/xvfb.sh"
xprop=$(program xprop)
openbox=$(program openbox)
work=$(mktemp -d)
xvfb_pid= manager=
stop() {
    [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_xvfb "$work"
export DISPLAY=$xvfb_display

if $wm; then
    "$openbox" --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/openbox.log" 2>&1 &
    manager=$!
    # openbox announces itself on the root window once it manages windows.
    for ((i = 0; i < 200; i++)); do
        "$xprop" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        kill -0 "$manager" 2>/dev/null || break
        sleep 0.05
    done
    "$xprop" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
        || { echo "openbox did not start on $DISPLAY:" >&2; cat "$work/openbox.log" >&2; exit 1; }
fi

# Not exec: the traps above must still stop the server when the command ends.
"$@"
