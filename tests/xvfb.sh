# A private Xvfb server for shell scripts. Source it, then
#
#   start_xvfb WORK_DIR [SCREEN [ARG...]]   SCREEN defaults to 1024x768x24,
#                                           ARGs go to Xvfb as they are
#   start_openbox WORK_DIR                  on $DISPLAY
#
# The server picks a free display number itself (-displayfd), so parallel
# runs never race for one. It does not reset when its last client leaves
# (-noreset): a reset closes a client whose connection is still being set
# up, and openbox's first connection would race the readiness checks' short
# ones. start_xvfb returns once the server accepts clients, with
# xvfb_display (":N") and xvfb_pid set, its log in WORK_DIR/xvfb.log; when
# it does not start it prints the log and fails. start_openbox returns once
# openbox manages windows, with openbox_pid set, its log in
# WORK_DIR/openbox.log; when it does not, it prints both logs. Stopping
# them is the caller's.
#
# Used by with-xvfb.sh, the package test and the benchmark.

source "$(dirname "${BASH_SOURCE[0]}")/programs/programs.sh"

start_xvfb() { # work_dir [screen [more Xvfb arguments...]]
    local work=$1 screen=${2:-1024x768x24} server number
    shift 2 || shift
    server=$(program Xvfb) || return 1
    rm -f "$work/xvfb.display"
    mkfifo "$work/xvfb.display"
    "$server" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" 3>"$work/xvfb.display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    # Xvfb writes the number once it accepts clients; a server that ends
    # first closes the pipe, and the read fails at once.
    if ! read -r -t 30 number <"$work/xvfb.display" || [ -z "$number" ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    xvfb_display=:$number
}

start_openbox() { # work_dir
    local work=$1 xprop openbox i
    xprop=$(program xprop) || return 1
    openbox=$(program openbox) || return 1
    "$openbox" --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/openbox.log" 2>&1 &
    openbox_pid=$!
    # openbox announces itself on the root window once it manages windows.
    for ((i = 0; i < 400; i++)); do
        "$xprop" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$openbox_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "openbox did not start on $DISPLAY:" >&2
    cat "$work/openbox.log" >&2
    echo "the X server's log:" >&2
    cat "$work/xvfb.log" >&2
    return 1
}
