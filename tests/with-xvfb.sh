#!/usr/bin/env bash
# Runs a command on a private Xvfb server (screen 1024x768x24) whose display
# number the server picks itself, so parallel runs never race for one. With
# --wm, openbox manages its windows, and the command starts once openbox says
# it is there. --xvfb passes one more argument to Xvfb (for example
# "--xvfb -extension --xvfb MIT-SHM" for a server without shared memory).
# Server and window manager stop when the command ends.
#
#   with-xvfb.sh [--wm] [--xvfb ARG]... COMMAND [ARGS...]
#
# Used by the window tests on X11, the benchmark and the soak run.
set -euo pipefail
wm=false
server_args=()
while :; do
    case ${1:-} in
    --wm) wm=true; shift ;;
    --xvfb) server_args+=("$2"); shift 2 ;;
    *) break ;;
    esac
done
source "$(dirname "$0")/xvfb.sh"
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

start_xvfb "$work" 1024x768x24 "${server_args[@]}"
export DISPLAY=$xvfb_display

if $wm; then
    started=true
    start_openbox "$work" || started=false
    manager=${openbox_pid:-}
    $started || exit 1
fi

# Not exec: the traps above must still stop the server when the command ends.
"$@"
