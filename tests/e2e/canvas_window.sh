#!/usr/bin/env bash
# The canvas as it first shows: a borderless window named "Form1" over the
# whole screen at (0, 0), kept out of the taskbar, in the toolkit's light
# grey face colour everywhere until a run clears it.
source "$(dirname "$0")/lib.sh"

e2e_start_desktop
read -r _ _ screenWidth screenHeight <<<"$(e2e_screen_geometry)"
screenPixels=$((screenWidth * screenHeight))

e2e_start_to_canvas
canvas=$E2E_CANVAS

e2e_expect_eq "windows named Form1" 1 "$(e2e_windows_named Form1 | wc -l)"
e2e_expect_eq "canvas geometry (x y width height)" "0 0 $screenWidth $screenHeight" \
    "$(e2e_window_geometry "$canvas")"
# No frame: the window manager puts no border or title bar around it, and
# it is sized, not maximised or made full-screen by the window manager.
e2e_expect_eq "canvas frame extents (left, right, top, bottom)" "0, 0, 0, 0" \
    "$(e2e_property "$canvas" _NET_FRAME_EXTENTS)"
e2e_expect_property_has "$canvas" _NET_WM_STATE _NET_WM_STATE_SKIP_TASKBAR
for state in _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ _NET_WM_STATE_FULLSCREEN; do
    e2e_expect_property_lacks "$canvas" _NET_WM_STATE "$state"
done
e2e_log "canvas $canvas: $(e2e_window_geometry "$canvas"), state $(e2e_property "$canvas" _NET_WM_STATE)"

# Light grey: red, green and blue nearly equal and bright, but not white.
is_light_grey()
{
    local r=$((16#${1:1:2})) g=$((16#${1:3:2})) b=$((16#${1:5:2})) c
    for c in "$r" "$g" "$b"; do
        ((c >= 0xc0 && c <= 0xf8)) || return 1
    done
    ((r - g <= 8 && g - r <= 8 && g - b <= 8 && b - g <= 8))
}

# Every pixel of the screen in one colour: the canvas is painted all over
# and nothing else shows.
screen_is_one_colour()
{
    e2e_screenshot canvas
    read -r canvasColour canvasCount <<<"$(e2e_probe top 1)"
    ((canvasCount == screenPixels))
}
e2e_wait_until 5 screen_is_one_colour \
    || e2e_fail "the screen should be one colour, but its most frequent colour $canvasColour covers" \
                "$canvasCount of $screenPixels pixels; colours: $(e2e_probe top 5 | paste -sd, -)"
is_light_grey "$canvasColour" || e2e_fail "the canvas should be light grey, but it is $canvasColour"
# Spot checks at the corners and the centre, read one pixel at a time.
for point in "0 0" "$((screenWidth - 1)) 0" "0 $((screenHeight - 1))" \
    "$((screenWidth - 1)) $((screenHeight - 1))" "$((screenWidth / 2)) $((screenHeight / 2))"; do
    read -r x y <<<"$point"
    e2e_expect_eq "colour at ($x, $y)" "$canvasColour" "$(e2e_probe pixel "$x" "$y")"
done
e2e_log "the canvas is $canvasColour over all $screenPixels pixels"
