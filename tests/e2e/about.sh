#!/usr/bin/env bash
# The About box, opened with Help > About in the "Pattern Maker" dialog: a
# window titled "About Quorlith", 5730 x 3585 twips zoomed as the dialog is,
# at 2340, 1935 twips on the screen, out of the taskbar; Esc, Return and its
# OK button close it; a second Help > About brings the same box forward.
# Its "System Info..." button starts the system-information program found
# on the PATH (hardinfo, ...) with no arguments, or, when there is none,
# says so in a box titled "Quorlith", after which everything goes on.
source "$(dirname "$0")/lib.sh"

e2e_start_desktop

# The About box's inside, in twips.
aboutWidth=5730
aboutHeight=3585
# The dialog's design width in twips: its inside is this, zoomed.
dialogDesignWidth=5490
unavailable="System Information Is Unavailable At This Time"

window_list()
{
    e2e_window_names | paste -sd, -
}

# Starts the program and waits for its dialog; sets dialog, dialogY,
# dialogWidth, scale (pixels per twip of the design, the dialog's zoom
# included) and helpTitle, the x of the menu title Help.
start_to_dialog()
{
    e2e_start_program
    e2e_wait_window "Pattern Maker" "$E2E_START_TIMEOUT"
    dialog=$E2E_WINDOW
    read -r _ dialogY dialogWidth _ <<<"$(e2e_window_geometry "$dialog")"
    scale=$(awk -v w="$dialogWidth" -v d="$dialogDesignWidth" 'BEGIN { print w / d }')
    e2e_activate "$dialog"
    e2e_screenshot dialog
    local titles
    mapfile -t titles < <(e2e_menubar_items "$dialog")
    e2e_expect_eq "titles in the dialog's menu bar" 2 "${#titles[@]}"
    helpTitle=${titles[1]}
}

# Help > About with the keyboard: Alt alone moves the focus to the menu bar
# (the menus have no access keys), Right goes to Help, Down opens it,
# Return chooses About.
about_by_keyboard()
{
    e2e_send_keys "$dialog" Alt_L
    xdotool key Right Down
    e2e_wait_menu 5
    xdotool key Return
}

# Help > About with the mouse: a click on Help, then on its one item.
about_by_mouse()
{
    local x y w h
    e2e_activate "$dialog"
    e2e_click "$helpTitle" $((dialogY + 9))
    e2e_wait_menu 5
    read -r x y w h <<<"$(e2e_window_geometry "$E2E_WINDOW")"
    e2e_click $((x + w / 2)) $((y + h / 2))
}

# Waits for the About box; sets about and aboutX, aboutY (its inside's top
# left corner).
wait_about()
{
    e2e_wait_window "About Quorlith" 5
    about=$E2E_WINDOW
    read -r aboutX aboutY _ _ <<<"$(e2e_window_geometry "$about")"
}

# about_rect LEFT TOP WIDTH HEIGHT: the screen rectangle "x y w h" of a
# rectangle of the About box's design (twips from its inside's corner).
about_rect()
{
    awk -v ox="$aboutX" -v oy="$aboutY" -v s="$scale" -v l="$1" -v t="$2" -v w="$3" -v h="$4" \
        'BEGIN { printf "%d %d %d %d\n", ox + l * s, oy + t * s, w * s, h * s }'
}

# about_point LEFT TOP WIDTH HEIGHT: the screen point "x y" in the middle of
# such a rectangle.
about_point()
{
    local x y w h
    read -r x y w h <<<"$(about_rect "$@")"
    echo "$((x + w / 2)) $((y + h / 2))"
}

about_is_active()
{
    [[ $(e2e_active_window) == "$about" ]]
}

windows_changed()
{
    [[ $(window_list) != "$1" ]]
}

expect_about_closed()
{
    e2e_wait_no_window "About Quorlith" 5
    e2e_expect_running "after the About box closed with $1, the program"
    e2e_expect_eq "windows after the About box closed with $1" "Form1,Pattern Maker" "$(window_list)"
}

# --- the box ---------------------------------------------------------------------
# The program gets a PATH with no system-information program on it.
mkdir "$E2E_ARTIFACTS_DIR/empty"
E2E_PROGRAM_PATH="$E2E_ARTIFACTS_DIR/empty"
start_to_dialog
about_by_keyboard
wait_about
e2e_expect_eq "windows with the About box open" "About Quorlith,Form1,Pattern Maker" "$(window_list)"
e2e_expect_property_has "$about" _NET_WM_STATE _NET_WM_STATE_SKIP_TASKBAR
read -r _ _ frameTop _ <<<"$(e2e_property "$about" _NET_FRAME_EXTENTS | tr -d ,)"
e2e_expect_compare "About box title bar (top frame extent, pixels)" "$frameTop" '>=' 15
xprop -id "$about" _NET_WM_ICON | grep -q 'Icon (32 x 32)' \
    || e2e_fail "the About box should carry the 32 x 32 application icon"
read -r x y width height <<<"$(e2e_window_geometry "$about")"
e2e_log "About box $about: inside $x,$y ${width}x$height; the dialog is $dialogWidth px wide"
# Its place is on the screen, not zoomed: 2340 / 15 = 156, 1935 / 15 = 129.
e2e_expect_eq "About box inside's top left corner" "156 129" "$x $y"
# Its size is the design's, zoomed as the dialog's, to within the rounding
# of both (a pixel or two).
for side in "width $width $aboutWidth" "height $height $aboutHeight"; do
    read -r name seen design <<<"$side"
    expected=$(awk -v d="$design" -v s="$scale" 'BEGIN { printf "%.1f\n", d * s }')
    if ! e2e_compare "$seen" '>=' "$(awk -v e="$expected" 'BEGIN { print e - 2 }')" \
        || ! e2e_compare "$seen" '<=' "$(awk -v e="$expected" 'BEGIN { print e + 2 }')"; then
        e2e_fail "About box $name: expected about $expected px ($design twips zoomed as the dialog), saw $seen"
    fi
done
e2e_screenshot about
# The title, "Version 1.0.0" and the credit each show a line of dark text
# in their place of the design (read the screenshot for the words).
for label in "title 1050 240 3885 480" "version 1050 780 3885 225" "credit 1050 1125 3885 330"; do
    read -r name left top w h <<<"$label"
    read -r rx ry rw rh <<<"$(about_rect "$left" "$top" "$w" "$h")"
    read -r ink inkLeft inkRight <<<"$(e2e_probe lit '#ffffff' 155 "$rx" "$ry" "$rw" "$rh" | awk '
        $3 < 100 && $4 < 100 && $5 < 100 { if (!n++ || $1 < l) l = $1; if ($1 > r) r = $1 }
        END { print n + 0, l + 0, r + 0 }')"
    ((ink > 20)) || e2e_fail "the About box's $name label shows no text in $rx,$ry ${rw}x$rh"
    e2e_log "About box $name label: $ink dark pixels from x $inkLeft to $inkRight"
done

# --- Esc, Return and OK close it ---------------------------------------------------
e2e_send_keys "$about" Escape
expect_about_closed Esc
about_by_mouse
wait_about
e2e_send_keys "$about" Return
expect_about_closed Return

# --- Help > About twice: one box ------------------------------------------------
about_by_keyboard
wait_about
first=$about
about_by_mouse
wait_about
e2e_expect_eq "About boxes after Help > About twice" 1 "$(e2e_windows_named "About Quorlith" | wc -l)"
e2e_expect_eq "the About box after Help > About twice" "$first" "$about"
e2e_wait_until 2 about_is_active \
    || e2e_fail "the second Help > About should bring the About box forward, but $(e2e_active_window) is active"
e2e_screenshot about-twice
read -r okX okY <<<"$(about_point 4245 2625 1260 345)"
e2e_click "$okX" "$okY"
expect_about_closed OK

# --- System Info... with no system-information program ----------------------------
about_by_keyboard
wait_about
e2e_send_keys "$about" alt+s
e2e_find_window Quorlith 5 || e2e_fail "\"System Info...\" should say \"$unavailable\" in a box titled \"Quorlith\"; windows: $(window_list)"
box=$E2E_WINDOW
e2e_expect_eq "windows with the message open" "About Quorlith,Form1,Pattern Maker,Quorlith" "$(window_list)"
e2e_expect_property_has "$box" _NET_WM_STATE _NET_WM_STATE_MODAL
e2e_screenshot unavailable
read -r x y width height <<<"$(e2e_window_geometry "$box")"
e2e_log "message box $box: inside $x,$y ${width}x$height (read $E2E_SHOT for its words)"
# OK is its only button and the default: Return presses it.
e2e_send_keys "$box" Return
e2e_wait_no_window Quorlith 5
e2e_expect_running "after the message was answered, the program"
e2e_expect_eq "windows after the message" "About Quorlith,Form1,Pattern Maker" "$(window_list)"

# --- System Info... with a system-information program on the PATH -----------------
# A stand-in named hardinfo (the first such program looked for) records that
# it ran and with how many arguments, using only the shell's own commands:
# its PATH has nothing else on it.
e2e_stop_program
tools="$E2E_ARTIFACTS_DIR/tools"
ran="$E2E_ARTIFACTS_DIR/hardinfo-ran"
mkdir "$tools"
printf '#!/bin/sh\necho "$#" >"%s"\n' "$ran" >"$tools/hardinfo"
chmod +x "$tools/hardinfo"
E2E_PROGRAM_PATH=$tools
start_to_dialog
about_by_mouse
wait_about
read -r sysInfoX sysInfoY <<<"$(about_point 4260 3075 1245 345)"
e2e_click "$sysInfoX" "$sysInfoY"
e2e_wait_until 5 test -s "$ran" || e2e_fail "\"System Info...\" should start $tools/hardinfo, but it did not run"
e2e_expect_eq "arguments hardinfo was started with" 0 "$(cat "$ran")"
# No message: the windows stay as they were.
if e2e_wait_until 1 windows_changed "About Quorlith,Form1,Pattern Maker"; then
    e2e_fail "after starting hardinfo the windows should stay as they were, but they are $(window_list)"
fi
e2e_screenshot sysinfo-started
e2e_expect_running "after \"System Info...\" started hardinfo, the program"
