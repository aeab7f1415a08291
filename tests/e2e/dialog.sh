#!/usr/bin/env bash
# The "Pattern Maker" dialog as a user meets it: it opens by itself once,
# after the splash, as an ordinary framed window in the taskbar with the
# application icon; it is used with the keyboard alone; "Ready!" hides it and
# a click on the canvas brings it back with the user's values; File > Exit
# (by mouse and by keyboard) answered No changes nothing, and the pattern does
# not grow while the question is open; closing the dialog leaves the program
# and its run going, and the next click on the canvas brings back a dialog
# with the design's values.
source "$(dirname "$0")/lib.sh"

e2e_start_desktop
read -r _ _ screenWidth screenHeight <<<"$(e2e_screen_geometry)"
# Where a click reaches the canvas: far from the dialog, which the window
# manager places at the top left.
canvasClickX=$((screenWidth - 40))
canvasClickY=$((screenHeight - 40))
# The design's inside, in twips (the menu bar comes on top).
designWidth=5490
designHeight=3975

window_list()
{
    e2e_window_names | paste -sd, -
}

windows_are()
{
    [[ $(window_list) == "$1" ]]
}

more_than_one_dialog()
{
    (($(e2e_windows_named "Pattern Maker" | wc -l) > 1))
}

# Sets dialogX, dialogY, dialogWidth, dialogHeight: the dialog's inside.
read_dialog_geometry()
{
    read -r dialogX dialogY dialogWidth dialogHeight <<<"$(e2e_window_geometry "$dialog")"
}

# design_rect LEFT TOP WIDTH HEIGHT: the screen rectangle "x y w h" of a
# rectangle of the dialog's design (twips from the top left corner of its
# inside under the menu bar), shrunk by 2 pixels on every side so that the
# rounding of the zoomed design does not matter. The zoom is read from the
# dialog's width, which is the design's width zoomed.
design_rect()
{
    awk -v dx="$dialogX" -v dy="$dialogY" -v dw="$dialogWidth" -v dh="$dialogHeight" \
        -v dsw="$designWidth" -v dsh="$designHeight" -v l="$1" -v t="$2" -v w="$3" -v h="$4" 'BEGIN {
            s = dw / dsw                     # pixels per twip, zoom included
            bar = dh - int(dsh * s + 0.5)    # the menu bar above the design
            printf "%d %d %d %d\n", dx + int(l * s + 0.5) + 2, dy + bar + int(t * s + 0.5) + 2,
                int(w * s + 0.5) - 4, int(h * s + 0.5) - 4
        }'
}

# The parts of the dialog that show its values, by the design: the three
# option frames with the Values and Increments frames under them (every
# option button and four text boxes), the "Pi" box and the check box. The
# sliders are left out: the look of their tick marks changes with the
# keyboard focus; their values show in the colours of the patterns.
value_areas()
{
    design_rect 0 120 3735 3135
    design_rect 4320 960 975 285
    design_rect 120 3360 1815 375
}

# differing_pixels SHOT: how many pixels of the value areas differ between
# the last screenshot and SHOT.
differing_pixels()
{
    local area total=0
    while read -r area; do
        # shellcheck disable=SC2086 # "x y w h"
        total=$((total + $(e2e_probe diff "$1" 0 $area)))
    done < <(value_areas)
    echo "$total"
}

# The pattern is drawn in red on black around the screen centre; right of
# x = RIGHT the canvas shows uncovered. Prints how far from the centre the
# outermost lit pixel there lies in the last screenshot, in pixels, or -1
# when none is lit.
pattern_extent()
{
    local right=$1 count least most
    read -r count least most <<<"$(e2e_probe radii $((screenWidth / 2)) $((screenHeight / 2)) '#000000' 0 \
        "$right" 0 $((screenWidth - right)) "$screenHeight")"
    ((count > 0)) && echo "$most" || echo -1
}

# The left edge of the canvas area that no window of the program covers.
uncovered_left()
{
    local id x w right=0
    for id in "$@"; do
        read -r x _ w _ <<<"$(e2e_window_geometry "$id")"
        # The window manager's frame is a few pixels wide.
        ((x + w + 8 > right)) && right=$((x + w + 8))
    done
    echo "$right"
}

pattern_grew()
{
    e2e_screenshot "$1"
    e2e_compare "$(pattern_extent "$2")" '>=' "$(awk -v e="$3" 'BEGIN { print e + 1 }')"
}

# The pattern grows while nothing stops it: its outermost point moves out by
# at least a pixel within a few seconds. NAME names the screenshots.
expect_pattern_grows()
{
    local name=$1 right before
    right=$(uncovered_left "${@:2}")
    e2e_screenshot "$name-before"
    before=$(pattern_extent "$right")
    e2e_wait_until 5 pattern_grew "$name-after" "$right" "$before" \
        || e2e_fail "$name: the pattern should keep growing, but its outermost pixel stays at $before px from the centre"
}

# --- it opens by itself, once, after the splash -------------------------------
e2e_start_program
e2e_wait_window "Pattern Maker" "$E2E_START_TIMEOUT"
dialog=$E2E_WINDOW
# The splash is gone and the canvas is there under it.
e2e_wait_until 2 windows_are "Form1,Pattern Maker" \
    || e2e_fail "when the dialog opened, the windows should be the canvas and the dialog, but they are \"$(window_list)\""
if e2e_wait_until 1 more_than_one_dialog; then
    e2e_fail "the dialog opened more than once by itself: $(e2e_windows_named "Pattern Maker" | paste -sd' ' -)"
fi
e2e_expect_running "with the dialog open, the program"

# An ordinary top-level window: in the taskbar, a normal window owned by no
# other, framed with a title bar, showing the application icon.
e2e_expect_property_lacks "$dialog" _NET_WM_STATE _NET_WM_STATE_SKIP_TASKBAR
e2e_expect_eq "dialog window type" _NET_WM_WINDOW_TYPE_NORMAL "$(e2e_property "$dialog" _NET_WM_WINDOW_TYPE)"
e2e_expect_eq "the window the dialog is transient for" "" "$(e2e_property "$dialog" WM_TRANSIENT_FOR)"
read -r _ _ frameTop frameBottom <<<"$(e2e_property "$dialog" _NET_FRAME_EXTENTS | tr -d ,)"
e2e_expect_compare "dialog title bar (top frame extent, pixels)" "$frameTop" '>=' 15
e2e_expect_compare "dialog title bar (top frame extent above the bottom one)" "$frameTop" '>' "$frameBottom"
xprop -id "$dialog" _NET_WM_ICON | grep -q 'Icon (32 x 32)' \
    || e2e_fail "the dialog should carry the 32 x 32 application icon; _NET_WM_ICON: $(xprop -id "$dialog" _NET_WM_ICON | head -c 80)"
read_dialog_geometry
e2e_log "dialog $dialog: inside $dialogX,$dialogY ${dialogWidth}x$dialogHeight, frame top $frameTop"
# The design zoomed by one factor of at least 1, so every caption fits.
e2e_expect_compare "dialog width (pixels) against the design's $designWidth twips" "$dialogWidth" '>=' $((designWidth / 15))
e2e_expect_compare "dialog height (pixels) against the design's $designHeight twips" "$dialogHeight" '>' $((designHeight / 15))

# It shows on top of the canvas: its captions' dark text is on the screen.
e2e_screenshot dialog-design-values
designShot=$E2E_SHOT
textPixels=$(e2e_probe lit '#ffffff' 155 "$dialogX" "$dialogY" "$dialogWidth" "$dialogHeight" \
    | awk '$3 < 100 && $4 < 100 && $5 < 100' | wc -l)
e2e_expect_compare "dark text pixels in the dialog's area" "$textPixels" '>' 1000

# --- keyboard only: the values go in, "Ready!" hides the dialog ---------------
# "Ready!" has the focus; three Tabs reach "Radius from center" (the two
# option groups are one stop each), five more "Radius from Center", six
# more come back to "Ready!". A text box reached with Tab has its text
# selected, so typing replaces it. A slowly growing ring: radius 2000 twips,
# 0.00001 twips more per step.
e2e_send_keys "$dialog" Tab Tab Tab
e2e_type "$dialog" 2000
e2e_send_keys "$dialog" Tab Tab Tab Tab Tab
e2e_type "$dialog" 0.00001
e2e_send_keys "$dialog" Tab Tab Tab Tab Tab Tab
e2e_screenshot dialog-user-values
userShot=$E2E_SHOT
(($(differing_pixels "$designShot") > 0)) || e2e_fail "typing changed nothing that shows in the dialog"
e2e_send_keys "$dialog" space
e2e_wait_no_window "Pattern Maker" 5
e2e_expect_running "after \"Ready!\", the program"
e2e_expect_eq "windows open after \"Ready!\"" "Form1" "$(window_list)"

# The run draws: red points about 2000 / 15 = 133.3 pixels from the centre.
pattern_started()
{
    e2e_screenshot run
    read -r lit least most <<<"$(e2e_probe radii $((screenWidth / 2)) $((screenHeight / 2)) '#000000' 0)"
    ((lit > 100)) && e2e_compare "$least" '>=' 131.5 && e2e_compare "$least" '<=' 135
}
e2e_wait_until 5 pattern_started \
    || e2e_fail "the canvas should show a ring 133 px from the centre, but its lit pixels ($lit) lie from $least to $most px"

# --- a click on the canvas brings it back with the user's values -------------
e2e_click "$canvasClickX" "$canvasClickY"
e2e_wait_window "Pattern Maker" 5
dialog=$E2E_WINDOW
e2e_expect_eq "windows open after a click on the canvas" "Form1,Pattern Maker" "$(window_list)"
read_dialog_geometry
e2e_screenshot dialog-shown-again
e2e_expect_eq "pixels of the values that differ from the ones typed before \"Ready!\"" 0 \
    "$(differing_pixels "$userShot")"
# The run goes on under the dialog.
expect_pattern_grows under-dialog "$dialog"

# --- File > Exit, No: by mouse --------------------------------------------------
# answer_no NAME: with the quit confirmation open, checks it and that the
# pattern stands still under it, then answers No.
answer_no()
{
    local name=$1 box right still
    e2e_find_window Exit 5 || e2e_fail "$name: File > Exit should open a window titled \"Exit\"; windows: $(window_list)"
    box=$E2E_WINDOW
    e2e_expect_property_has "$box" _NET_WM_STATE _NET_WM_STATE_MODAL
    e2e_expect_eq "$name: windows with the quit confirmation open" "Exit,Form1,Pattern Maker" "$(window_list)"
    # While the question waits for an answer the pattern does not grow.
    right=$(uncovered_left "$dialog" "$box")
    e2e_screenshot "$name-question"
    still=$E2E_SHOT
    sleep 0.5
    e2e_screenshot "$name-question-later"
    e2e_expect_eq "$name: canvas pixels that changed while the quit confirmation was open" 0 \
        "$(e2e_probe diff "$still" 0 "$right" 0 $((screenWidth - right)) "$screenHeight")"
    e2e_send_keys "$box" n
    e2e_wait_no_window Exit 5
    e2e_expect_running "$name: after No, the program"
    e2e_expect_eq "$name: windows after No" "Form1,Pattern Maker" "$(window_list)"
    expect_pattern_grows "$name-after-no" "$dialog"
}

e2e_activate "$dialog"
e2e_screenshot menu-bar
mapfile -t menuTitles < <(e2e_menubar_items "$dialog")
e2e_expect_eq "titles in the dialog's menu bar" 2 "${#menuTitles[@]}"
e2e_click "${menuTitles[0]}" $((dialogY + 9))
e2e_wait_menu 5
read -r menuX menuY menuWidth menuHeight <<<"$(e2e_window_geometry "$E2E_WINDOW")"
e2e_screenshot file-menu
# The menu holds one item, Exit.
e2e_click $((menuX + menuWidth / 2)) $((menuY + menuHeight / 2))
answer_no exit-by-mouse

# --- File > Exit, No: by keyboard ---------------------------------------------
# The menus have no access keys: Alt on its own moves the focus to the menu
# bar, Down opens File, Return chooses Exit.
e2e_send_keys "$dialog" Alt_L
xdotool key Down
e2e_wait_menu 5
e2e_screenshot file-menu-by-keyboard
xdotool key Return
answer_no exit-by-keyboard

# --- closing the dialog --------------------------------------------------------
# Alt+F4 closes it (the window manager's close, as the close box does); the
# program and its run go on.
e2e_send_keys "$dialog" alt+F4
e2e_wait_no_window "Pattern Maker" 5
e2e_expect_running "after the dialog was closed, the program"
e2e_expect_eq "windows after the dialog was closed" "Form1" "$(window_list)"
expect_pattern_grows after-close

# The next click on the canvas brings a new dialog with the design's values.
e2e_click "$canvasClickX" "$canvasClickY"
e2e_wait_window "Pattern Maker" 5
dialog=$E2E_WINDOW
e2e_expect_eq "windows after a click on the canvas" "Form1,Pattern Maker" "$(window_list)"
read_dialog_geometry
e2e_screenshot dialog-created-again
e2e_expect_eq "pixels of the values that differ from the design's" 0 "$(differing_pixels "$designShot")"
(($(differing_pixels "$userShot") > 0)) || e2e_fail "the dialog created again still shows the values typed before"
