#!/usr/bin/env bash
# Settings typed into the "Pattern Maker" dialog with the keyboard alone
# draw the pattern they describe. Each run is chosen so that where its
# pixels lie and what colour they have follow exactly from the drawing
# formulas:
#   x = radius * f(ice) + CenterX, y = radius * g(j) + CenterY, with j
#   starting at ice / 2 and both angles growing by the frequency each step;
#   each colour component = round(|strength * sin(ice)|).
# On a 1024 x 768 screen at 15 twips per pixel the centre (7680, 5760) twips
# is the pixel corner (512, 384). With the design's starting angle 3.14156
# the y angle is the x angle less 1.57078, so with sine on both axes
# y - CenterY = -radius * cos(ice): a radius that does not grow
# ("Radius from Center" 0) keeps every point on one circle.
source "$(dirname "$0")/lib.sh"

e2e_start_desktop
read -r _ _ screenWidth screenHeight <<<"$(e2e_screen_geometry)"
centreX=$((screenWidth / 2))
centreY=$((screenHeight / 2))
e2e_expect_eq "screen size these patterns are computed for" "1024 768" "$screenWidth $screenHeight"
# The circle every run below is drawn on: 3000 twips, 200 pixels.
radiusTwips=3000
radius=200

# The value of an arithmetic expression with fractions, such as "200 - 1.5".
calc()
{
    awk "BEGIN { print $1 }"
}

window_list()
{
    e2e_window_names | paste -sd, -
}

# Presses "Ready!" (which has the focus) with Space and waits until the
# dialog has gone and only the canvas shows.
press_ready()
{
    e2e_screenshot "settings-$1"
    e2e_send_keys "$dialog" space
    e2e_wait_no_window "Pattern Maker" 5
    e2e_expect_running "after \"Ready!\" for $1, the program"
    e2e_expect_eq "windows open after \"Ready!\" for $1" "Form1" "$(window_list)"
}

# Brings the dialog back with a click on the canvas, away from the pattern.
show_dialog()
{
    e2e_click $((screenWidth - 20)) $((screenHeight - 20))
    e2e_wait_window "Pattern Maker" 5
    dialog=$E2E_WINDOW
}

# Reads the last screenshot into: lit (pixels not black), least and most
# (their nearest and farthest distance from the centre), sectors (how many
# of 72 directions from the centre have a lit pixel), red, green and blue
# (the largest of each component on the screen).
measure()
{
    read -r lit least most <<<"$(e2e_probe radii "$centreX" "$centreY" '#000000' 0)"
    sectors=$(e2e_probe sectors "$centreX" "$centreY" 72 '#000000' 0)
    read -r red green blue <<<"$(e2e_probe channels)"
}

# ring_lit RMIN RMAX: "total lit" for the pixels between RMIN and RMAX
# pixels from the centre.
ring_lit()
{
    e2e_probe ring "$centreX" "$centreY" "$1" "$2" '#000000' 0
}

# e2e_wait_until condition: the pattern has gone round (every direction
# from the centre lit) and covers at least FRACTION of the pixels between
# RMIN and RMAX pixels from the centre. NAME names the screenshots.
pattern_covers()
{
    local total covered
    e2e_screenshot "$1"
    measure
    read -r total covered <<<"$(ring_lit "$2" "$3")"
    coverage="$covered of $total"
    ((sectors == 72)) && e2e_compare "$covered" '>=' "$(calc "$total * $4")"
}

# wait_for_pattern NAME RMIN RMAX FRACTION
wait_for_pattern()
{
    e2e_wait_until 10 pattern_covers "$@" \
        || e2e_fail "$1: the pattern should go all round and light ${4} of the pixels $2 to $3 px from the centre;" \
                    "$sectors of 72 directions lit, $coverage pixels lit; $lit lit pixels $least to $most px from the centre"
    e2e_log "$1: $lit lit pixels $least to $most px from the centre, components up to $red $green $blue"
}

# Prints how many lit pixels of the last screenshot have a colour that the
# formula does not give for a point drawn in them, for a run whose x is
# radius * sin(ice) + CenterX with pen width 1: a point in pixel column x
# has sin(ice) between (x - 512) / 200 and (x + 1 - 512) / 200, so a
# component of strength S lies between round(S * |sin|) at the two ends.
# One unit more on either side allows for the single-precision coordinates
# and for halves rounded to even. STRENGTHS is "R G B".
point_colour_faults()
{
    e2e_probe lit '#000000' 0 | awk -v cx="$centreX" -v r="$radius" -v strengths="$1" '
        function round(v) { return int(v + 0.5) }
        function abs(v) { return v < 0 ? -v : v }
        BEGIN { split(strengths, s, " ") }
        {
            lo = ($1 - cx) / r; hi = ($1 + 1 - cx) / r
            least = (lo < 0 && hi > 0) ? 0 : (abs(lo) < abs(hi) ? abs(lo) : abs(hi))
            most = abs(lo) > abs(hi) ? abs(lo) : abs(hi)
            if (most > 1) most = 1
            for (c = 1; c <= 3; c++)
                if ($(c + 2) < round(s[c] * least) - 1 || $(c + 2) > round(s[c] * most) + 1) { faults++; next }
        }
        END { print faults + 0 }'
}

# --- 1. points on a fixed circle, red -----------------------------------------
# From "Ready!" (the focus when the dialog opens): three Tabs to "Radius from
# center", five more to "Radius from Center" (the increment), six more back
# to "Ready!". Text reached with Tab is selected, so typing replaces it.
e2e_start_program
e2e_wait_window "Pattern Maker" "$E2E_START_TIMEOUT"
dialog=$E2E_WINDOW
e2e_send_keys "$dialog" Tab Tab Tab
e2e_type "$dialog" "$radiusTwips"
e2e_send_keys "$dialog" Tab Tab Tab Tab Tab
e2e_type "$dialog" 0
e2e_send_keys "$dialog" Tab Tab Tab Tab Tab Tab
press_ready points

# Every lit pixel lies on the circle: its centre within 1.5 px of 200 px
# from the centre (a point lights the pixel it falls in). Red only.
wait_for_pattern points $((radius - 1)) $((radius + 1)) 0.2
e2e_expect_compare "points: nearest lit pixel (px from the centre)" "$least" '>=' "$(calc "$radius - 1.5")"
e2e_expect_compare "points: farthest lit pixel (px from the centre)" "$most" '<=' "$(calc "$radius + 1.5")"
e2e_expect_compare "points: largest red" "$red" '>=' 250
e2e_expect_eq "points: largest green and blue" "0 0" "$green $blue"
e2e_expect_eq "points: lit pixels whose red is not round(255 |sin(ice)|)" 0 "$(point_colour_faults "255 0 0")"

# --- 2. the same, with a 10 pixel pen ---------------------------------------
# A click on the canvas brings the dialog back with the values just used;
# only the drawing width changes: five Tabs to its slider, End for its
# largest value (10), back to "Ready!" with Shift+Tab.
show_dialog
e2e_send_keys "$dialog" Tab Tab Tab Tab Tab End shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
press_ready wide-points

# The radius and the colour are the ones kept from before; each point is a
# round dot 10 px across, so the ring is 10 px wide.
wait_for_pattern wide-points $((radius - 3)) $((radius + 3)) 0.9
e2e_expect_compare "wide points: nearest lit pixel" "$least" '>=' "$(calc "$radius - 6.5")"
e2e_expect_compare "wide points: farthest lit pixel" "$most" '<=' "$(calc "$radius + 6.5")"
read -r _ inner <<<"$(ring_lit $((radius - 5)) $((radius - 4)))"
read -r _ outer <<<"$(ring_lit $((radius + 4)) $((radius + 5)))"
((inner > 0 && outer > 0)) \
    || e2e_fail "wide points: a 10 px pen lights pixels 4 to 5 px inside and outside the circle; lit there: $inner, $outer"
e2e_expect_compare "wide points: largest red" "$red" '>=' 250
e2e_expect_eq "wide points: largest green and blue" "0 0" "$green $blue"

# --- 3. lines bound to the centre, blue --------------------------------------
# Tab 4: the type group, Down selects Lines; Tab 5: the drawing width, Home
# for 1; Tab 9: red, Home for 0 (the vertical sliders have their largest
# value at the top end, End); Tab 11: blue, End for 255; Tab 12: "Line Type
# is bound", Space ticks it; two more Tabs: "Ready!".
show_dialog
e2e_send_keys "$dialog" Tab Tab Tab Tab Down Tab Home Tab Tab Tab Tab Home Tab Tab End Tab space Tab Tab
press_ready bound-lines

# Lines from the centre to the circle fill a disc of radius 200 px.
wait_for_pattern bound-lines 0 $((radius - 2)) 0.98
e2e_expect_compare "bound lines: farthest lit pixel" "$most" '<=' "$(calc "$radius + 1.5")"
read -r _ middle <<<"$(ring_lit 0 1.5)"
((middle > 0)) || e2e_fail "bound lines: every line starts at the centre, but the pixels there are dark"
e2e_expect_eq "bound lines: largest red and green" "0 0" "$red $green"
e2e_expect_compare "bound lines: largest blue" "$blue" '>=' 250
# A line to the point drawn with sin(ice) runs in the direction whose x part
# is sin(ice) (its far end lies radius * sin(ice) right of the centre), so
# a pixel dx right of and at distance d from the centre has blue
# round(255 |dx| / d). Near the centre a pixel's direction is uncertain by
# about a pixel in d, so the tolerance is 2 + 300 / d.
lineFaults=$(e2e_probe lit '#000000' 0 | awk -v cx="$centreX" -v cy="$centreY" '
    {
        dx = $1 + 0.5 - cx; dy = $2 + 0.5 - cy; d = sqrt(dx * dx + dy * dy)
        if (d < 20) next
        expected = 255 * (dx < 0 ? -dx : dx) / d
        error = $5 - expected; if (error < 0) error = -error
        if (error > 2 + 300 / d) faults++
    }
    END { print faults + 0 }')
e2e_expect_eq "bound lines: pixels whose blue does not follow the direction of their line" 0 "$lineFaults"

# --- 4. circles around the points, green --------------------------------------
# Tab 4: the type group (Lines), Down selects Circles; Tab 6: "Circle
# Radius", 1500 twips (100 px); Tab 10: green, End; Tab 11: blue, Home; three
# more Tabs: "Ready!" (the ticked box does nothing for circles).
show_dialog
e2e_send_keys "$dialog" Tab Tab Tab Tab Down Tab Tab
e2e_type "$dialog" 1500
e2e_send_keys "$dialog" Tab Tab Tab Tab End Tab Home Tab Tab Tab
press_ready circles

# Circles of 100 px around points 200 px out cover the ring from 100 to
# 300 px; the disc inside stays dark.
wait_for_pattern circles 101 299 0.95
e2e_expect_compare "circles: nearest lit pixel" "$least" '>=' 98.5
e2e_expect_compare "circles: farthest lit pixel" "$most" '<=' 301.5
e2e_expect_eq "circles: red and blue" "0 0" "$red $blue"
e2e_expect_compare "circles: largest green" "$green" '>=' 250

# --- 5. cosine for y: points on a diagonal, magenta ---------------------------
# Tab 2: the y group, Down selects Cosine; Tab 4: the type group (Circles),
# Up twice selects Points; Tab 9: red, End; Tab 10: green, Home; Tab 11:
# blue, End; three more Tabs: "Ready!".
show_dialog
e2e_send_keys "$dialog" Tab Tab Down Tab Tab Up Up Tab Tab Tab Tab Tab End Tab Home Tab End Tab Tab Tab
press_ready diagonal

# y = radius * cos(ice - 1.57078) + CenterY, which is radius * sin(ice) +
# CenterY to within 0.003 px: every point lies on the diagonal through the
# centre where y - 384 = x - 512, at most 200 px out either way. Red and blue
# both follow round(255 |sin(ice)|), so they are equal in every pixel.
diagonal_drawn()
{
    e2e_screenshot diagonal
    measure
    ((lit >= 300))
}
e2e_wait_until 10 diagonal_drawn || e2e_fail "diagonal: only $lit pixels are lit"
offDiagonal=$(e2e_probe lit '#000000' 0 | awk -v cx="$centreX" -v cy="$centreY" -v r="$radius" '
    { dx = $1 - cx; dy = $2 - cy; if (dx - dy > 1 || dy - dx > 1 || dx < -r - 1 || dx > r) faults++ }
    END { print faults + 0 }')
e2e_expect_eq "diagonal: lit pixels off the diagonal y - 384 = x - 512" 0 "$offDiagonal"
e2e_expect_eq "diagonal: lit pixels whose colour is not (round(255 |sin(ice)|), 0, the same)" 0 \
    "$(point_colour_faults "255 0 255")"
unequal=$(e2e_probe lit '#000000' 0 | awk '$3 != $5 { n++ } END { print n + 0 }')
e2e_expect_eq "diagonal: lit pixels whose red and blue differ" 0 "$unequal"
e2e_expect_compare "diagonal: largest red" "$red" '>=' 250
e2e_expect_compare "diagonal: largest blue" "$blue" '>=' 250
e2e_expect_eq "diagonal: largest green" 0 "$green"
