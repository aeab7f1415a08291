# Shared by every end-to-end test script: source it, then call
# e2e_start_desktop before anything else.
#
# Each test runs the real quorlith binary on its own Xvfb server (a free
# display found with -displayfd, 1024x768x24, no TCP) with its own openbox,
# so two tests can run at the same time without seeing each other. Whatever
# happens, the program, openbox and Xvfb that the test started are stopped
# when the script exits.
#
# Environment (set by tests/e2e/CMakeLists.txt; set them by hand to run a
# script on its own):
#   QUORLITH_BIN       the program
#   E2E_PIXELPROBE     the pixel probe (e2e_pixelprobe)
#   E2E_ARTIFACTS_DIR  where screenshots and logs go; emptied at the start
#
# Helpers that find something set a variable instead of printing it, so a
# failure inside them ends the test itself rather than a subshell:
#   e2e_wait_window / e2e_find_window  ->  E2E_WINDOW
#   e2e_wait_menu                      ->  E2E_WINDOW
#   e2e_screenshot                     ->  E2E_SHOT
#   e2e_wait_exit                      ->  E2E_EXIT_STATUS
# Helpers that only print (geometry, properties, names, probe answers) are
# meant for $(...).

set -Eeuo pipefail
shopt -s inherit_errexit

E2E_NAME=$(basename "$0" .sh)
E2E_ARTIFACTS_DIR=${E2E_ARTIFACTS_DIR:-${TMPDIR:-/tmp}/quorlith-e2e/$E2E_NAME}
E2E_SCREEN_SIZE=1024x768x24
# How long start-up may take until the canvas shows: the splash alone stays
# three seconds, and a loaded machine is slow to start an X client.
E2E_START_TIMEOUT=15

E2E_XVFB_PID=
E2E_OPENBOX_PID=
E2E_PID=
E2E_RUNS=0
E2E_SHOTS=0
E2E_WINDOW=
E2E_SHOT=
E2E_EXIT_STATUS=

# --- reporting -------------------------------------------------------------

e2e_log()
{
    printf 'e2e %s: %s\n' "$E2E_NAME" "$*"
}

# Ends the test as failed: says what went wrong, keeps a screenshot of the
# moment and lists the windows that were open.
e2e_fail()
{
    printf '\nFAIL %s: %s\n' "$E2E_NAME" "$*" >&2
    if [[ -n ${DISPLAY:-} && -n $E2E_XVFB_PID ]]; then
        local shot="$E2E_ARTIFACTS_DIR/failure.png"
        if import -window root "$shot" 2>/dev/null; then
            printf '  screenshot: %s\n' "$shot" >&2
        fi
        printf '  windows open: %s\n' "$(e2e_window_names | paste -sd, - || true)" >&2
    fi
    if [[ -n $E2E_PID ]]; then
        printf '  program: pid %s, %s\n' "$E2E_PID" "$(e2e_is_running && echo running || echo ended)" >&2
    fi
    printf '  artifacts: %s\n' "$E2E_ARTIFACTS_DIR" >&2
    exit 1
}

# e2e_expect_eq WHAT EXPECTED SEEN
e2e_expect_eq()
{
    [[ $2 == "$3" ]] || e2e_fail "$1: expected \"$2\", saw \"$3\""
}

# e2e_compare A OP B: true when the numbers A and B (with fractions, as the
# pixel probe prints them) stand in the relation OP: < <= == != >= >.
e2e_compare()
{
    local op
    case $2 in
    '<' | '<=' | '==' | '!=' | '>=' | '>') op=$2 ;;
    *) e2e_fail "e2e_compare: unknown relation \"$2\"" ;;
    esac
    [[ $1 =~ ^-?[0-9]+(\.[0-9]+)?$ && $3 =~ ^-?[0-9]+(\.[0-9]+)?$ ]] \
        || e2e_fail "e2e_compare: \"$1\" $2 \"$3\" is not a comparison of numbers"
    awk -v a="$1" -v b="$3" "BEGIN { exit !((a + 0) $op (b + 0)) }"
}

# e2e_expect_compare WHAT A OP B: as e2e_compare, but a relation that does
# not hold fails the test.
e2e_expect_compare()
{
    e2e_compare "$2" "$3" "$4" || e2e_fail "$1: expected $2 $3 $4"
}

# Any command that fails unexpectedly fails the test with its line.
_e2e_on_error()
{
    local status=$? line=$1 command=$2
    # Only the test's own shell reports; a subshell's failure reaches it as
    # the failure of the command that ran the subshell.
    [[ $BASHPID == "$$" ]] || return "$status"
    e2e_fail "line $line: \"$command\" failed with status $status"
}
trap '_e2e_on_error "$LINENO" "$BASH_COMMAND"' ERR

# --- clean-up --------------------------------------------------------------

# Stops one process this test started: politely, then for good.
_e2e_stop()
{
    local pid=$1 i
    [[ -n $pid ]] || return 0
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 40; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        [[ $(_e2e_state "$pid") == Z ]] && break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

_e2e_cleanup()
{
    local status=$?
    trap - ERR
    set +e
    _e2e_stop "$E2E_PID"
    _e2e_stop "$E2E_OPENBOX_PID"
    _e2e_stop "$E2E_XVFB_PID"
    if ((status == 0)); then
        e2e_log "passed (screenshots in $E2E_ARTIFACTS_DIR)"
    fi
    exit "$status"
}
trap _e2e_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- time ------------------------------------------------------------------

# Microseconds since the epoch.
_e2e_now()
{
    local now=$EPOCHREALTIME
    echo "${now/[.,]/}"
}

# Microseconds in a number of seconds such as "3" or "0.5".
_e2e_micros()
{
    local seconds=$1 whole fraction=
    whole=${seconds%%.*}
    [[ $seconds == *.* ]] && fraction=${seconds#*.}
    fraction="${fraction}000000"
    echo $((10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
}

# e2e_wait_until SECONDS COMMAND [ARGS...]
# Runs COMMAND every 0.1 s until it succeeds (returns 0) or SECONDS have
# passed (returns 1). COMMAND runs at least once.
e2e_wait_until()
{
    local deadline
    deadline=$(($(_e2e_now) + $(_e2e_micros "$1")))
    shift
    while :; do
        "$@" && return 0
        (($(_e2e_now) < deadline)) || return 1
        sleep 0.1
    done
}

# --- the desktop -----------------------------------------------------------

_e2e_require_tools()
{
    local tool missing=()
    for tool in Xvfb openbox xdotool xprop xwininfo import; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) \
        || e2e_fail "missing tools: ${missing[*]} (Debian packages xvfb openbox xdotool x11-utils imagemagick)"
    [[ -x ${QUORLITH_BIN:-} ]] || e2e_fail "QUORLITH_BIN is not an executable program: \"${QUORLITH_BIN:-}\""
    [[ -x ${E2E_PIXELPROBE:-} ]] || e2e_fail "E2E_PIXELPROBE is not an executable program: \"${E2E_PIXELPROBE:-}\""
}

_e2e_wm_ready()
{
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Starts this test's own Xvfb and openbox and points DISPLAY at them.
e2e_start_desktop()
{
    _e2e_require_tools
    [[ -n $E2E_ARTIFACTS_DIR && $E2E_ARTIFACTS_DIR != / ]] || e2e_fail "no artifacts directory"
    rm -rf "$E2E_ARTIFACTS_DIR"
    mkdir -p "$E2E_ARTIFACTS_DIR"

    # Nothing of the developer's own desktop may leak in: no display, no
    # settings, no style or theme override.
    unset WAYLAND_DISPLAY XAUTHORITY QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR
    export HOME="$E2E_ARTIFACTS_DIR/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_RUNTIME_DIR="$HOME/runtime"
    mkdir -p "$HOME"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"

    # Xvfb writes the display number it took to the file once it accepts
    # clients.
    local displayFile="$E2E_ARTIFACTS_DIR/xvfb.display"
    : >"$displayFile"
    Xvfb -displayfd 3 -screen 0 "$E2E_SCREEN_SIZE" -nolisten tcp -noreset \
        3>"$displayFile" >"$E2E_ARTIFACTS_DIR/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_wait_until 10 grep -qx '[0-9][0-9]*' "$displayFile" \
        || e2e_fail "Xvfb did not start within 10 s (see $E2E_ARTIFACTS_DIR/xvfb.log)"
    local display
    display=$(tr -d '[:space:]' <"$displayFile")
    export DISPLAY=":$display"

    # The stock configuration, whatever the developer's own says; Alt+F4
    # closes the active window in it.
    openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$E2E_ARTIFACTS_DIR/openbox.log" 2>&1 &
    E2E_OPENBOX_PID=$!
    e2e_wait_until 10 _e2e_wm_ready || e2e_fail "openbox did not start within 10 s on $DISPLAY"
    e2e_log "desktop $DISPLAY ($E2E_SCREEN_SIZE) with openbox"
}

# The root window as "X Y W H".
e2e_screen_geometry()
{
    e2e_window_geometry root
}

# --- the program -----------------------------------------------------------

# Starts the program (it takes no arguments) on this test's display. Its
# output goes to program-N.log in the artifacts, N counting the starts.
# When E2E_PROGRAM_PATH is set, the program gets it as its PATH (the
# programs it may find and start there), instead of the test's own.
e2e_start_program()
{
    E2E_RUNS=$((E2E_RUNS + 1))
    env QT_QPA_PLATFORM=xcb ${E2E_PROGRAM_PATH+"PATH=$E2E_PROGRAM_PATH"} "$QUORLITH_BIN" \
        >"$E2E_ARTIFACTS_DIR/program-$E2E_RUNS.log" 2>&1 &
    E2E_PID=$!
    E2E_EXIT_STATUS=
    e2e_log "started $(basename "$QUORLITH_BIN") (pid $E2E_PID)"
}

# Stops the program (politely, then for good), so that a test can start it
# again.
e2e_stop_program()
{
    _e2e_stop "$E2E_PID"
    E2E_PID=
}

# The process state letter from /proc (R, S, Z, ...), empty once reaped.
_e2e_state()
{
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    echo "${stat%% *}"
}

# True while the program runs (a process that ended but was not yet
# waited for does not count).
e2e_is_running()
{
    [[ -n $E2E_PID ]] || return 1
    local state
    state=$(_e2e_state "$E2E_PID")
    [[ -n $state && $state != Z ]]
}

e2e_expect_running()
{
    e2e_is_running && return 0
    if [[ -n $E2E_PID ]]; then
        e2e_wait_exit 0 || true
    fi
    e2e_fail "${1:-the program} should still run, but it ended with status ${E2E_EXIT_STATUS:-unknown}"
}

_e2e_ended()
{
    ! e2e_is_running
}

# e2e_wait_exit SECONDS
# Waits for the program to end; on success sets E2E_EXIT_STATUS and returns
# 0, otherwise returns 1 with the program still running.
e2e_wait_exit()
{
    [[ -n $E2E_PID ]] || e2e_fail "e2e_wait_exit: no program was started"
    e2e_wait_until "$1" _e2e_ended || return 1
    local status=0
    wait "$E2E_PID" || status=$?
    E2E_EXIT_STATUS=$status
    E2E_PID=
    e2e_log "program ended with status $status"
}

# e2e_expect_exit STATUS SECONDS
e2e_expect_exit()
{
    e2e_wait_exit "$2" || e2e_fail "the program should end within $2 s, but it still runs"
    e2e_expect_eq "exit status" "$1" "$E2E_EXIT_STATUS"
}

# --- windows ---------------------------------------------------------------

# The visible windows named exactly NAME, one id per line. xdotool matches
# names as case-insensitive regular expressions, so its candidates are
# checked against the exact name.
e2e_windows_named()
{
    local name=$1 pattern id
    # shellcheck disable=SC2016 # the $ is the regular expression's
    pattern=$(printf '%s' "$name" | sed 's/[][\.*^$(){}?+|/]/\\&/g')
    for id in $(xdotool search --onlyvisible --name "^${pattern}\$" 2>/dev/null || true); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$name" ]] && echo "$id"
    done
    return 0
}

# e2e_find_window NAME SECONDS
# Waits up to SECONDS for a visible window named exactly NAME; sets
# E2E_WINDOW to its id and returns 0, or returns 1 when none appears.
e2e_find_window()
{
    E2E_WINDOW=
    e2e_wait_until "$2" _e2e_found "$1"
}

_e2e_found()
{
    E2E_WINDOW=$(e2e_windows_named "$1" | head -n 1)
    [[ -n $E2E_WINDOW ]]
}

_e2e_gone()
{
    [[ -z $(e2e_windows_named "$1") ]]
}

# e2e_wait_window NAME [SECONDS]: as e2e_find_window, but a window that does
# not appear fails the test.
e2e_wait_window()
{
    e2e_find_window "$1" "${2:-5}" || e2e_fail "no window named \"$1\" appeared within ${2:-5} s"
}

# e2e_wait_no_window NAME [SECONDS]: fails the test unless no visible window
# named NAME is left within SECONDS.
e2e_wait_no_window()
{
    e2e_wait_until "${2:-5}" _e2e_gone "$1" || e2e_fail "the window \"$1\" should have gone, but it is still open"
}

# The names of the windows the window manager manages (the program's
# visible top-level windows), one per line, sorted.
e2e_window_names()
{
    local id
    for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' || true); do
        xdotool getwindowname "$id" 2>/dev/null || echo "(window $id without a name)"
    done | sort
}

# e2e_window_geometry ID|root: "X Y W H" of the window's inside (its client
# area), X and Y relative to the screen.
e2e_window_geometry()
{
    local info
    if [[ $1 == root ]]; then
        info=$(xwininfo -root)
    else
        info=$(xwininfo -id "$1")
    fi
    awk -F: '/Absolute upper-left X/ {x = $2} /Absolute upper-left Y/ {y = $2}
             /^ *Width/ {w = $2} /^ *Height/ {h = $2}
             END {printf "%d %d %d %d\n", x, y, w, h}' <<<"$info"
}

# e2e_property ID PROPERTY: the property's value as xprop prints it (after
# "=" or "):"), or nothing when the window does not have it.
e2e_property()
{
    local line
    line=$(xprop -id "$1" "$2" 2>/dev/null) || return 0
    if [[ $line == *" = "* ]]; then
        echo "${line#*= }"
    elif [[ $line == *"): "* ]]; then
        # WM_TRANSIENT_FOR(WINDOW): window id # 0x400006
        echo "${line#*): }"
    fi
    return 0
}

# e2e_expect_property_has ID PROPERTY WORD / e2e_expect_property_lacks ...:
# WORD as one whole comma-separated item of the property's value.
_e2e_property_has()
{
    local value
    value=$(e2e_property "$1" "$2")
    [[ ", $value, " == *", $3, "* ]]
}

e2e_expect_property_has()
{
    _e2e_property_has "$@" \
        || e2e_fail "window $1: $2 should include $3, but it is \"$(e2e_property "$1" "$2")\""
}

e2e_expect_property_lacks()
{
    ! _e2e_property_has "$@" \
        || e2e_fail "window $1: $2 should not include $3, but it is \"$(e2e_property "$1" "$2")\""
}

# The window that has the keyboard focus, as the window manager says.
e2e_active_window()
{
    xdotool getactivewindow 2>/dev/null || true
}

# Makes a window the active one, as a user's click on a taskbar entry would,
# and waits until the window manager has done it.
e2e_activate()
{
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 \
        || e2e_fail "window $1 ($(xdotool getwindowname "$1" 2>/dev/null || echo gone)) could not be activated"
}

# e2e_send_keys ID KEY...: activates the window and types the keys (xdotool
# key names: a, Return, Escape, Tab, alt+F4, ...) into it.
e2e_send_keys()
{
    local id=$1
    shift
    e2e_activate "$id"
    xdotool key --clearmodifiers "$@"
}

# The settings dialog opens by itself when the canvas is first activated.
# Tests that talk to the canvas close it first: if a "Pattern Maker" window
# appears within SECONDS (default 3), it is photographed (NN-settings-dialog.png)
# and closed with Alt+F4, which does not end the program. Does nothing when
# no such window appears.
e2e_dismiss_settings_dialog()
{
    e2e_find_window "Pattern Maker" "${1:-3}" || return 0
    e2e_log "closing the \"Pattern Maker\" window"
    e2e_screenshot settings-dialog
    e2e_send_keys "$E2E_WINDOW" alt+F4
    e2e_wait_no_window "Pattern Maker" 5
}

# Starts the program and waits until its canvas shows, with anything that
# opens over it on start-up out of the way. Sets E2E_CANVAS.
e2e_start_to_canvas()
{
    e2e_start_program
    e2e_wait_window Form1 "$E2E_START_TIMEOUT"
    E2E_CANVAS=$E2E_WINDOW
    # Its first activation is what opens the settings dialog; activating it
    # here makes sure that happens now, while the helper below watches.
    e2e_activate "$E2E_CANVAS"
    e2e_dismiss_settings_dialog 3
    e2e_expect_running "the program, once its canvas showed,"
}

# --- mouse, typing and menus ----------------------------------------------

_e2e_pointer_at()
{
    [[ $(xdotool getmouselocation 2>/dev/null) == "x:$1 y:$2 "* ]]
}

# e2e_click X Y: moves the pointer to (X, Y) on the screen and clicks the
# left button there. (xdotool's own --sync waits for the pointer to move,
# which never happens when it is already there.)
e2e_click()
{
    xdotool mousemove "$1" "$2"
    e2e_wait_until 2 _e2e_pointer_at "$1" "$2" || e2e_fail "the pointer did not move to ($1, $2)"
    xdotool click 1
}

# e2e_type ID TEXT: activates the window and types TEXT into it, character
# by character, as a user at the keyboard would.
e2e_type()
{
    e2e_activate "$1"
    xdotool type --clearmodifiers -- "$2"
}

_e2e_menu_open()
{
    local id
    E2E_WINDOW=
    [[ -n $E2E_PID ]] || return 1
    # A menu is a window of the program that the window manager does not
    # manage (override-redirect). Its window type cannot tell: the toolkit
    # sets it on a menu's first window only, not on one created anew.
    for id in $(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null || true); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
            E2E_WINDOW=$id
            return 0
        fi
    done
    return 1
}

# e2e_wait_menu [SECONDS]: waits for an open menu of the program and sets
# E2E_WINDOW to it; fails the test when none opens.
e2e_wait_menu()
{
    e2e_wait_until "${1:-5}" _e2e_menu_open || e2e_fail "no menu opened within ${1:-5} s"
}

# e2e_menubar_items ID: the x of the middle of each title in the menu bar at
# the top of window ID's inside, on the screen, one per line from the left.
# A title is a run of dark text pixels; runs less than 8 pixels apart are
# one title ("File", "Help" are single words). Reads the last screenshot,
# which must show the window.
e2e_menubar_items()
{
    local x y w
    read -r x y w _ <<<"$(e2e_window_geometry "$1")"
    # The titles' text is dark on the light bar: every component below 0x80.
    e2e_probe lit '#ffffff' 127 "$x" "$y" "$w" 18 \
        | awk '$3 < 128 && $4 < 128 && $5 < 128 { print $1 }' | sort -n | uniq \
        | awk 'NR == 1 { start = $1 }
               NR > 1 && $1 - last > 8 { print int((start + last) / 2); start = $1 }
               { last = $1 }
               END { if (NR) print int((start + last) / 2) }'
}

# --- the program's processor time ------------------------------------------

# e2e_cpu_ticks: the processor time the program has used so far (user and
# system), in clock ticks of 1/$(getconf CLK_TCK) s.
e2e_cpu_ticks()
{
    local stat fields
    stat=$(cat "/proc/$E2E_PID/stat") || e2e_fail "the program (pid $E2E_PID) has no /proc entry"
    # Fields from the third on, after the name in parentheses.
    read -r -a fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}

# --- screenshots -----------------------------------------------------------

# e2e_screenshot NAME: the whole screen to NN-NAME.png in the artifacts
# (NN counts the shots, so they sort in the order taken). Sets E2E_SHOT.
e2e_screenshot()
{
    E2E_SHOTS=$((E2E_SHOTS + 1))
    E2E_SHOT=$(printf '%s/%02d-%s.png' "$E2E_ARTIFACTS_DIR" "$E2E_SHOTS" "$1")
    import -window root "$E2E_SHOT" || e2e_fail "could not take the screenshot $E2E_SHOT"
}

# e2e_probe ARGS...: the pixel probe on the last screenshot (see
# pixelprobe.cpp for the questions it answers).
e2e_probe()
{
    "$E2E_PIXELPROBE" "$E2E_SHOT" "$@"
}
