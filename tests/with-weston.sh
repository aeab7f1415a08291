#!/usr/bin/env bash
# Runs a command as a client of a private headless weston (one 1024x768
# output, drawn with pixman as without a GPU), with a runtime directory of
# its own, so parallel runs never share a socket. The command starts once
# weston listens on its socket; weston stops when the command ends.
#
#   with-weston.sh COMMAND [ARGS...]
#
# Used by the window tests on Wayland.
set -euo pipefail
source "$(dirname "$0")/programs/programs.sh"
weston=$(program weston)
work=$(mktemp -d)
weston_pid=
stop() {
    # Continued first: a test may have left it stopped.
    [ -z "$weston_pid" ] || { kill -CONT "$weston_pid" 2>/dev/null; kill "$weston_pid" 2>/dev/null; } || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY
"$weston" --no-config --backend=headless-backend.so --use-pixman --socket=wayland-test --width=1024 --height=768 \
    --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
# Clients may connect once the socket is there.
for ((tenths = 0; tenths < 200; ++tenths)); do
    [[ -S $XDG_RUNTIME_DIR/wayland-test ]] && break
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        echo "weston ended before it opened its socket:" >&2
        cat "$work/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [[ ! -S $XDG_RUNTIME_DIR/wayland-test ]]; then
    echo "weston did not open its socket within 20 s:" >&2
    cat "$work/weston.log" >&2
    exit 1
fi
export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
# A test may stop and continue the compositor (SIGSTOP, SIGCONT) to see the
# client cope with one that answers nothing for a while.
export QUORLITH_TEST_WESTON_PID=$weston_pid
# Not exec: the traps above must still stop weston when the command ends.
status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
    echo "== weston's log" >&2
    cat "$work/weston.log" >&2
fi
exit "$status"
