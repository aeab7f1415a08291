#!/usr/bin/env bash
# The splash at start-up: the first window to show, centred, 5745 x 5610
# twips (383 x 374 pixels at 15 twips per pixel) inside a plain frame with no
# title bar, kept out of the taskbar, showing its picture (a red disc on
# black with white text under it). The canvas follows three seconds later,
# whether or not a key closed the splash early; only a key that types a
# character closes it. The wait keeps no processor busy.
source "$(dirname "$0")/lib.sh"

e2e_start_desktop
read -r _ _ screenWidth screenHeight <<<"$(e2e_screen_geometry)"
clockTicks=$(getconf CLK_TCK)
splashWidth=383
splashHeight=374
# The splash waits three seconds after it shows, and it shows after the
# program started, so the canvas shows at least this long after the start.
shortestWait=3

now()
{
    echo "$EPOCHREALTIME"
}

seconds_between()
{
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'
}

# The splash is the program's managed window whose caption (WM_NAME) is
# empty. (The toolkit names such a window after the program in
# _NET_WM_NAME, which a title bar would show; the splash has none.) Sets
# splash.
_splash_showing()
{
    local id
    splash=
    for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' || true); do
        [[ $(e2e_property "$id" _NET_WM_PID) == "$E2E_PID" ]] || continue
        if [[ -z $(e2e_property "$id" WM_NAME) ]] \
            && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            splash=$((id))
            return 0
        fi
    done
    return 1
}

splash_gone()
{
    ! xwininfo -id "$splash" 2>/dev/null | grep -q 'Map State: IsViewable'
}

canvas_showing()
{
    [[ -n $(e2e_windows_named Form1) ]]
}

splash_is_active()
{
    [[ $(e2e_active_window) == "$splash" ]]
}

# Starts the program and waits for the splash; sets started (when the
# program was started), splash and splashSeen (when it was first seen). The
# splash must come before the canvas.
start_to_splash()
{
    e2e_start_program
    started=$(now)
    e2e_wait_until "$E2E_START_TIMEOUT" _splash_showing || e2e_fail "no splash appeared; windows: $(e2e_window_names | paste -sd, -)"
    splashSeen=$(now)
    ! canvas_showing || e2e_fail "the canvas showed together with the splash, not after it"
    e2e_log "splash $splash seen $(seconds_between "$started" "$splashSeen") s after the start"
}

# Waits for the canvas and checks it came only after the three seconds,
# with the splash gone and the dialog following. NAME names the run.
expect_canvas_after_wait()
{
    local name=$1 shown
    e2e_wait_until "$E2E_START_TIMEOUT" canvas_showing || e2e_fail "$name: the canvas did not show"
    shown=$(now)
    splash_gone || e2e_fail "$name: the splash is still there with the canvas"
    e2e_log "$name: the canvas showed $(seconds_between "$splashSeen" "$shown") s after the splash was seen"
    e2e_expect_compare "$name: seconds from the start to the canvas" "$(seconds_between "$started" "$shown")" \
        '>=' "$shortestWait"
    e2e_wait_window "Pattern Maker" 5
    e2e_expect_running "$name: with the canvas shown, the program"
}

# --- the splash as it shows ---------------------------------------------------
start_to_splash
# Its frame, place and picture first, while it surely shows; on a busy
# machine the checks below may take a good part of the three seconds.
# A plain frame: as wide on every side, no title bar.
read -r frameLeft frameRight frameTop frameBottom <<<"$(e2e_property "$splash" _NET_FRAME_EXTENTS | tr -d ,)"
e2e_expect_eq "splash frame extents (left, right, top, bottom) all alike" \
    "$frameLeft $frameLeft $frameLeft $frameLeft" "$frameLeft $frameRight $frameTop $frameBottom"
((frameTop >= 1 && frameTop <= 4)) || e2e_fail "the splash should have a thin frame and no title bar, but its top frame is $frameTop px"
e2e_expect_property_has "$splash" _NET_WM_STATE _NET_WM_STATE_SKIP_TASKBAR
read -r splashX splashY width height <<<"$(e2e_window_geometry "$splash")"
e2e_expect_eq "splash inside (width height)" "$splashWidth $splashHeight" "$width $height"
# Centred: its inside lies as far from the left as from the right edge of
# the screen, and from the top as from the bottom, to a pixel.
((2 * splashX + splashWidth - screenWidth <= 1 && screenWidth - 2 * splashX - splashWidth <= 1)) \
    || e2e_fail "the splash should be centred across the screen, but its inside starts at x = $splashX"
((2 * splashY + splashHeight - screenHeight <= 1 && screenHeight - 2 * splashY - splashHeight <= 1)) \
    || e2e_fail "the splash should be centred down the screen, but its inside starts at y = $splashY"

e2e_screenshot splash

# The processor time the program takes while it waits, against the time on
# the clock, measured in the middle of the wait.
ticksBefore=$(e2e_cpu_ticks)
clockBefore=$(now)
sleep 1
ticksAfter=$(e2e_cpu_ticks)
clockAfter=$(now)
if splash_gone; then
    gone=$(seconds_between "$started" "$(now)")
    e2e_expect_compare "seconds from the start until the splash went" "$gone" '>=' "$shortestWait"
fi
cpuSeconds=$(awk -v t=$((ticksAfter - ticksBefore)) -v hz="$clockTicks" 'BEGIN { printf "%.2f\n", t / hz }')
wallSeconds=$(seconds_between "$clockBefore" "$clockAfter")
e2e_log "while waiting, the program used $cpuSeconds s of processor time in $wallSeconds s"
e2e_expect_compare "processor seconds used during $wallSeconds s of the splash's wait" "$cpuSeconds" '<' \
    "$(awk -v w="$wallSeconds" 'BEGIN { print w / 3 }')"

# The picture: black at the corners; a red disc, centred across, round (as
# tall as wide, with its bounding box's corners dark); white text under it.
for corner in "3 3" "$((splashWidth - 4)) 3" "3 $((splashHeight - 4))" "$((splashWidth - 4)) $((splashHeight - 4))"; do
    read -r x y <<<"$corner"
    e2e_expect_eq "black pixels at ($x, $y) in the splash" 1 \
        "$(e2e_probe count '#000000' 16 $((splashX + x)) $((splashY + y)) 1 1)"
done
picture=$(e2e_probe lit '#000000' 0 "$splashX" "$splashY" "$splashWidth" "$splashHeight")
# Red: red at least 16 and four times green and blue (the disc's brightness
# falls to black at its top and bottom, so darker red counts too). x y
# relative to the splash.
read -r redCount discLeft discTop discRight discBottom <<<"$(awk -v ox="$splashX" -v oy="$splashY" '
    $3 >= 16 && 4 * $4 <= $3 && 4 * $5 <= $3 {
        x = $1 - ox; y = $2 - oy
        if (!n++) { l = r = x; t = b = y }
        if (x < l) l = x; if (x > r) r = x; if (y < t) t = y; if (y > b) b = y
    }
    END { print n + 0, l + 0, t + 0, r + 0, b + 0 }' <<<"$picture")"
e2e_log "splash: $redCount red pixels from ($discLeft, $discTop) to ($discRight, $discBottom)"
discWidth=$((discRight - discLeft + 1))
discHeight=$((discBottom - discTop + 1))
((discWidth >= splashWidth / 2)) || e2e_fail "the splash's red disc should be large, but it is $discWidth px wide"
((discWidth - discHeight <= 6 && discHeight - discWidth <= 6)) \
    || e2e_fail "the splash's red disc should be round, but it is ${discWidth}x$discHeight px"
((discLeft + discRight - splashWidth + 1 <= 8 && splashWidth - 1 - discLeft - discRight <= 8)) \
    || e2e_fail "the splash's red disc should be centred across, but it spans x $discLeft to $discRight"
# The corners of its bounding box, a tenth of its size in, hold no red.
cornerRed=$(awk -v ox="$splashX" -v oy="$splashY" -v l="$discLeft" -v t="$discTop" -v r="$discRight" \
    -v b="$discBottom" '
    $3 >= 16 && 4 * $4 <= $3 && 4 * $5 <= $3 {
        x = $1 - ox; y = $2 - oy; cx = (r - l) / 10; cy = (b - t) / 10
        if ((x < l + cx || x > r - cx) && (y < t + cy || y > b - cy)) n++
    }
    END { print n + 0 }' <<<"$picture")
e2e_expect_eq "red pixels in the corners of the red disc's bounding box" 0 "$cornerRed"
read -r whiteCount textTop <<<"$(awk -v oy="$splashY" '
    $3 >= 200 && $4 >= 200 && $5 >= 200 { y = $2 - oy; if (!n++ || y < top) top = y }
    END { print n + 0, top + 0 }' <<<"$picture")"
((whiteCount >= 100)) || e2e_fail "the splash should show white text, but only $whiteCount pixels are white"
((textTop > discBottom)) || e2e_fail "the splash's white text should be under the disc (below y = $discBottom), but it starts at y = $textTop"

# Then the canvas, the splash gone, and the dialog over it.
expect_canvas_after_wait "no key"

# --- a letter closes it early ---------------------------------------------------
# The splash takes the keyboard focus itself, so the user just types.
e2e_stop_program
start_to_splash
e2e_wait_until 3 splash_is_active || e2e_fail "the splash should have the keyboard focus, but $(e2e_active_window) has it"
xdotool key --clearmodifiers a
e2e_wait_until 2 splash_gone || e2e_fail "the letter a should close the splash, but it is still there"
closed=$(now)
e2e_screenshot splash-closed-by-key
! canvas_showing || e2e_fail "the canvas should wait for the three seconds, but it showed when the splash closed"
e2e_log "the letter a closed the splash $(seconds_between "$splashSeen" "$closed") s after it was seen"
e2e_expect_running "after a key closed the splash, the program"
expect_canvas_after_wait "the letter a"

# --- keys that type no character leave it -----------------------------------------
e2e_stop_program
start_to_splash
e2e_wait_until 3 splash_is_active || e2e_fail "the splash should have the keyboard focus, but $(e2e_active_window) has it"
for key in Right F2 shift; do
    xdotool key --clearmodifiers "$key"
    if e2e_wait_until 0.3 splash_gone; then
        e2e_fail "the key $key should leave the splash open, but it closed it"
    fi
done
e2e_screenshot splash-after-keys
expect_canvas_after_wait "keys without a character"
