#!/usr/bin/env bash
# Keys on the canvas: Esc asks "Sure you wanna quit?" in a modal box titled
# "Exit"; No keeps the program running, Yes (the default button) ends it at
# once with status 0. No other key opens anything or ends the program.
source "$(dirname "$0")/lib.sh"

e2e_start_desktop
read -r _ _ screenWidth screenHeight <<<"$(e2e_screen_geometry)"
screenPixels=$((screenWidth * screenHeight))

e2e_start_to_canvas
canvas=$E2E_CANVAS
e2e_screenshot canvas
canvasColour=$(e2e_probe pixel $((screenWidth / 2)) $((screenHeight / 2)))

# Esc on the canvas (activated first, as a user's click would) must open the
# quit confirmation, and nothing else. Sets box.
open_confirmation()
{
    e2e_send_keys "$canvas" Escape
    e2e_find_window Exit 5 || {
        e2e_expect_running "after Esc on the canvas, the program"
        e2e_fail "Esc on the canvas should open a window titled \"Exit\"; windows open: $(e2e_window_names | paste -sd, -)"
    }
    box=$E2E_WINDOW
    e2e_expect_eq "windows open with the quit confirmation" "Exit,Form1" "$(e2e_window_names | paste -sd, -)"
}

# After No: the box is gone, the program runs on and only the canvas is left.
expect_answered_no()
{
    e2e_wait_no_window Exit 5
    e2e_expect_running "after answering No with \"$1\", the program"
    e2e_expect_eq "windows open after answering No with \"$1\"" "Form1" "$(e2e_window_names | paste -sd, -)"
}

screen_is_canvas_only()
{
    e2e_screenshot "$1"
    (($(e2e_probe count "$canvasColour" 0) == screenPixels))
}

# --- the box ---------------------------------------------------------------
open_confirmation
e2e_screenshot confirmation
e2e_expect_property_has "$box" _NET_WM_STATE _NET_WM_STATE_MODAL
# It belongs to the canvas, so the window manager keeps it above it.
transientFor=$(e2e_property "$box" WM_TRANSIENT_FOR)
e2e_expect_eq "the window the box is transient for" "$canvas" "$((${transientFor##*# }))"
read -r boxX boxY boxWidth boxHeight <<<"$(e2e_window_geometry "$box")"
e2e_log "quit confirmation $box at $boxX,$boxY size ${boxWidth}x$boxHeight"
# It shows on top of the canvas: its inside is not plain canvas...
[[ $(e2e_probe bbox "$canvasColour" 0 "$boxX" "$boxY" "$boxWidth" "$boxHeight") != none ]] \
    || e2e_fail "the quit confirmation does not show: its area is plain canvas colour"
# ...and its face has the colour of the canvas, both being the toolkit's
# default face colour.
e2e_expect_eq "colour of the box's face next to its top left corner" "$canvasColour" \
    "$(e2e_probe pixel $((boxX + 2)) $((boxY + 2)))"

# --- No ----------------------------------------------------------------------
# The ways to answer No from the keyboard: the button's mnemonic, and moving
# the focus from Yes (the default) to No and pressing it.
noAnswers=("n" "Tab Return")
for answer in "${noAnswers[@]}"; do
    [[ -n $(e2e_windows_named Exit) ]] || open_confirmation
    # shellcheck disable=SC2086 # "Tab Return" is two keys
    e2e_send_keys "$box" $answer
    expect_answered_no "$answer"
    e2e_log "No with \"$answer\": the box closed, the program runs on"
done
# Where the box was, the canvas shows its colour again.
e2e_wait_until 5 screen_is_canvas_only after-no \
    || e2e_fail "after No the screen should be all canvas ($canvasColour), but other pixels show in" \
                "$(e2e_probe bbox "$canvasColour" 0)"

# --- keys other than Esc -----------------------------------------------------
# True as soon as the program ended or anything besides the canvas is open.
something_happened()
{
    ! e2e_is_running || [[ $(e2e_window_names | paste -sd, -) != Form1 ]]
}

# Each key gets half a second to open a window or end the program. Esc then
# opens the quit confirmation, which shows that the canvas still had the
# focus and so got the key before it.
# A letter, q for quit, the box's mnemonics, the keys that press buttons, and
# keys that type no character.
otherKeys=(a q y n space Return KP_Enter Tab F1)
for key in "${otherKeys[@]}"; do
    e2e_send_keys "$canvas" "$key"
    if e2e_wait_until 0.5 something_happened; then
        e2e_expect_running "after \"$key\" on the canvas, the program"
        e2e_fail "\"$key\" on the canvas should open nothing; windows open: $(e2e_window_names | paste -sd, -)"
    fi
    xdotool key --clearmodifiers Escape
    e2e_find_window Exit 5 \
        || e2e_fail "Esc after \"$key\" on the canvas should open the quit confirmation; windows open:" \
                    "$(e2e_window_names | paste -sd, -)"
    box=$E2E_WINDOW
    e2e_expect_eq "windows open after \"$key\" and Esc on the canvas" "Exit,Form1" \
        "$(e2e_window_names | paste -sd, -)"
    e2e_send_keys "$box" n
    expect_answered_no n
done
e2e_log "keys ${otherKeys[*]} on the canvas opened nothing and ended nothing"
e2e_wait_until 5 screen_is_canvas_only after-other-keys \
    || e2e_fail "after the other keys the screen should be all canvas ($canvasColour), but other pixels show in" \
                "$(e2e_probe bbox "$canvasColour" 0)"

# --- Yes ---------------------------------------------------------------------
open_confirmation
e2e_screenshot before-yes
# Return presses the default button, Yes, which ends the program at once.
e2e_send_keys "$box" Return
e2e_expect_exit 0 1
