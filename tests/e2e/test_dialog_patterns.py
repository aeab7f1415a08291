"""Settings typed into the "Pattern Maker" dialog with the keyboard alone
draw the pattern they describe, on Xvfb with openbox. Each run is chosen so
that where its pixels lie and what colour they have follow exactly from the
drawing formulas:
  x = radius * f(ice) + CenterX, y = radius * g(j) + CenterY, with j
  starting at ice / 2 and both angles growing by the frequency each step;
  each colour component = round(|strength * sin(ice)|).
On a 1024 x 768 screen at 15 twips per pixel the centre (7680, 5760) twips
is the pixel corner (512, 384). With the design's starting angle 3.14156
the y angle is the x angle less 1.57078, so with sine on both axes
y - CenterY = -radius * cos(ice): a radius that does not grow ("Radius from
Center" 0) keeps every point on one circle.

The runs follow each other, each starting from the values the one before
left in the dialog; a click on the canvas brings the dialog back, and the
keys go to it as a user's would. Each run is checked in a program of its
own, started afresh and brought to the run's starting state by the runs
before it.
"""

import numpy as np
import pytest

from harness import accessibility, matrix
from harness.program import CANVAS_CLICK, START_TIMEOUT, type_radius_and_growth
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH
from harness.waits import wait_until
from harness.x11 import wait_no_window, wait_window

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

CX, CY = SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2
# The circle every run below is drawn on: 3000 twips, 200 pixels.
RADIUS_TWIPS = 3000
RADIUS = 200


class Run:
    """One pattern on the screen, measured from a screenshot: lit (pixels not
    black), least and most (their nearest and farthest distance from the
    centre), sectors (how many of 72 directions from the centre have a lit
    pixel), red, green and blue (the largest of each component)."""

    def __init__(self, shot):
        self.shot = shot
        self.lit, self.least, self.most = shot.radii(CX, CY)
        self.sectors = shot.sectors(CX, CY, 72)
        self.red, self.green, self.blue = shot.channels()

    def ring_lit(self, rmin, rmax):
        """How many pixels rmin to rmax from the centre are lit."""
        return self.shot.ring(CX, CY, rmin, rmax)[1]

    def __str__(self):
        return (f"{self.lit} lit pixels {self.least} to {self.most} px from the centre, {self.sectors} of 72 "
                f"directions, components up to {self.red} {self.green} {self.blue} ({self.shot.path})")


def press_ready(desktop, program, name):
    """Presses "Ready!" (which has the focus) with Space; the dialog goes
    and only the canvas shows."""
    x11 = desktop.x11
    desktop.screenshot(f"settings-{name}")
    desktop.key("space")
    wait_no_window(x11, "Pattern Maker", 5)
    assert program.running(), f'after "Ready!" for {name}, the program {program.state()}'
    assert x11.window_names() == ["Form1"], f'windows open after "Ready!" for {name}: {x11.window_names()}'


def show_dialog(desktop):
    """Brings the dialog back with a click on the canvas, away from the
    pattern."""
    desktop.click(*CANVAS_CLICK)
    wait_window(desktop.x11, "Pattern Maker", 5)


def wait_for_pattern(desktop, name, rmin, rmax, fraction):
    """Waits until the pattern has gone round (every direction from the
    centre lit) and covers at least fraction of the pixels rmin to rmax
    from the centre."""
    def covered():
        run = Run(desktop.screenshot(name))
        total, lit = run.shot.ring(CX, CY, rmin, rmax)
        return run, run.sectors == 72 and lit >= total * fraction, f"{lit} of {total}"

    result = wait_until(lambda: (lambda r: r if r[1] else None)(covered()), 10) or covered()
    run, ok, coverage = result
    assert ok, f"{name}: the pattern should go all round and light {fraction} of the pixels {rmin} to {rmax} px " \
               f"from the centre; {coverage} are lit; {run}"
    print(f"{name}: {run}")
    return run


def point_colour_faults(run, strengths):
    """How many lit pixels have a colour that the formula does not give for
    a point drawn in them, for a run whose x is radius * sin(ice) + CenterX
    with pen width 1: a point in pixel column x has sin(ice) between
    (x - 512) / 200 and (x + 1 - 512) / 200, so a component of strength S
    lies between round(S * |sin|) at the two ends. One unit more on either
    side allows for the single-precision coordinates and for halves rounded
    to even."""
    xs, _, rgb = run.shot.lit()
    lo, hi = (xs - CX) / RADIUS, (xs + 1 - CX) / RADIUS
    least = np.where((lo < 0) & (hi > 0), 0, np.minimum(np.abs(lo), np.abs(hi)))
    most = np.minimum(np.maximum(np.abs(lo), np.abs(hi)), 1)
    strengths = np.array(strengths)
    low = np.floor(least[:, None] * strengths + 0.5) - 1
    high = np.floor(most[:, None] * strengths + 0.5) + 1
    return int(np.any((rgb < low) | (rgb > high), axis=1).sum())


# --- the runs: what each types into the dialog, from "Ready!" back to it,
# and what it must draw ---


def points_settings(desktop):
    """Points on a fixed circle, red."""
    type_radius_and_growth(desktop, RADIUS_TWIPS, 0)


def check_points(desktop):
    # Every lit pixel lies on the circle: its centre within 1.5 px of 200 px
    # from the centre (a point lights the pixel it falls in). Red only.
    run = wait_for_pattern(desktop, "points", RADIUS - 1, RADIUS + 1, 0.2)
    assert RADIUS - 1.5 <= run.least and run.most <= RADIUS + 1.5, f"points: off the circle: {run}"
    assert run.red >= 250 and (run.green, run.blue) == (0, 0), f"points: should be red only: {run}"
    assert point_colour_faults(run, (255, 0, 0)) == 0, \
        f"points: {point_colour_faults(run, (255, 0, 0))} lit pixels whose red is not round(255 |sin(ice)|): {run}"


def wide_points_settings(desktop):
    """The same, with a 10 pixel pen: only the drawing width changes, five
    Tabs to its slider, End for its largest value (10), back to "Ready!"
    with Shift+Tab."""
    desktop.key("Tab", "Tab", "Tab", "Tab", "Tab", "End", *["shift+Tab"] * 5)


def check_wide_points(desktop):
    # The radius and the colour are the ones kept from before; each point is
    # a round dot 10 px across, so the ring is 10 px wide.
    run = wait_for_pattern(desktop, "wide-points", RADIUS - 3, RADIUS + 3, 0.9)
    assert RADIUS - 6.5 <= run.least and run.most <= RADIUS + 6.5, f"wide points: off the ring: {run}"
    inner, outer = run.ring_lit(RADIUS - 5, RADIUS - 4), run.ring_lit(RADIUS + 4, RADIUS + 5)
    assert inner > 0 and outer > 0, \
        f"wide points: a 10 px pen lights pixels 4 to 5 px inside and outside the circle; lit there: {inner}, {outer}"
    assert run.red >= 250 and (run.green, run.blue) == (0, 0), f"wide points: should be red only: {run}"


def bound_lines_settings(desktop):
    """Lines bound to the centre, blue: Tab 4, the type group, Down selects
    Lines; Tab 5: the drawing width, Home for 1; Tab 9: red, Home for 0 (the
    vertical sliders have their largest value at the top end, End); Tab 11:
    blue, End for 255; Tab 12: "Line Type is bound", Space ticks it; two
    more Tabs: "Ready!"."""
    desktop.key("Tab", "Tab", "Tab", "Tab", "Down", "Tab", "Home", "Tab", "Tab", "Tab", "Tab", "Home", "Tab", "Tab",
                "End", "Tab", "space", "Tab", "Tab")


def check_bound_lines(desktop):
    # Lines from the centre to the circle fill a disc of radius 200 px.
    run = wait_for_pattern(desktop, "bound-lines", 0, RADIUS - 2, 0.98)
    assert run.most <= RADIUS + 1.5, f"bound lines: beyond the circle: {run}"
    assert run.ring_lit(0, 1.5) > 0, "bound lines: every line starts at the centre, but the pixels there are dark"
    assert (run.red, run.green) == (0, 0) and run.blue >= 250, f"bound lines: should be blue only: {run}"
    # A line to the point drawn with sin(ice) runs in the direction whose x
    # part is sin(ice) (its far end lies radius * sin(ice) right of the
    # centre), so a pixel dx right of and at distance d from the centre has
    # blue round(255 |dx| / d). Near the centre a pixel's direction is
    # uncertain by about a pixel in d, so the tolerance is 2 + 300 / d.
    xs, ys, rgb = run.shot.lit()
    dx, dy = xs + 0.5 - CX, ys + 0.5 - CY
    d = np.hypot(dx, dy)
    far = d >= 20
    error = np.abs(rgb[far, 2] - 255 * np.abs(dx[far]) / d[far])
    faults = int((error > 2 + 300 / d[far]).sum())
    assert faults == 0, f"bound lines: {faults} pixels whose blue does not follow the direction of their line: {run}"


def circles_settings(desktop):
    """Circles around the points, green: Tab 4, the type group (Lines), Down
    selects Circles; Tab 6: "Circle Radius", 1500 twips (100 px); Tab 10:
    green, End; Tab 11: blue, Home; three more Tabs: "Ready!" (the ticked
    box does nothing for circles)."""
    desktop.key("Tab", "Tab", "Tab", "Tab", "Down", "Tab", "Tab")
    desktop.type("1500")
    desktop.key("Tab", "Tab", "Tab", "Tab", "End", "Tab", "Home", "Tab", "Tab", "Tab")


def check_circles(desktop):
    # Circles of 100 px around points 200 px out cover the ring from 100 to
    # 300 px; the disc inside stays dark.
    run = wait_for_pattern(desktop, "circles", 101, 299, 0.95)
    assert 98.5 <= run.least and run.most <= 301.5, f"circles: outside the ring from 100 to 300 px: {run}"
    assert (run.red, run.blue) == (0, 0) and run.green >= 250, f"circles: should be green only: {run}"


def diagonal_settings(desktop):
    """Cosine for y, points on a diagonal, magenta: Tab 2, the y group, Down
    selects Cosine; Tab 4: the type group (Circles), Up twice selects
    Points; Tab 9: red, End; Tab 10: green, Home; Tab 11: blue, End; three
    more Tabs: "Ready!"."""
    desktop.key("Tab", "Tab", "Down", "Tab", "Tab", "Up", "Up", "Tab", "Tab", "Tab", "Tab", "Tab", "End", "Tab",
                "Home", "Tab", "End", "Tab", "Tab", "Tab")


def check_diagonal(desktop):
    # y = radius * cos(ice - 1.57078) + CenterY, which is radius * sin(ice) +
    # CenterY to within 0.003 px: every point lies on the diagonal through
    # the centre where y - 384 = x - 512, at most 200 px out either way. Red
    # and blue both follow round(255 |sin(ice)|), so they are equal in every
    # pixel.
    run = wait_until(lambda: (lambda r: r if r.lit >= 300 else None)(Run(desktop.screenshot("diagonal"))), 10)
    assert run, "diagonal: fewer than 300 pixels are lit"
    xs, ys, rgb = run.shot.lit()
    dx, dy = xs - CX, ys - CY
    off = int(((np.abs(dx - dy) > 1) | (dx < -RADIUS - 1) | (dx > RADIUS)).sum())
    assert off == 0, f"diagonal: {off} lit pixels off the diagonal y - 384 = x - 512: {run}"
    assert point_colour_faults(run, (255, 0, 255)) == 0, \
        f"diagonal: lit pixels whose colour is not (round(255 |sin(ice)|), 0, the same): {run}"
    assert int((rgb[:, 0] != rgb[:, 2]).sum()) == 0, f"diagonal: lit pixels whose red and blue differ: {run}"
    assert run.red >= 250 and run.blue >= 250 and run.green == 0, f"diagonal: should be magenta: {run}"


# The runs in the order a user draws them, each changing the values the one
# before left in the dialog: (name, settings, check).
RUNS = [
    ("points", points_settings, check_points),
    ("wide-points", wide_points_settings, check_wide_points),
    ("bound-lines", bound_lines_settings, check_bound_lines),
    ("circles", circles_settings, check_circles),
    ("diagonal", diagonal_settings, check_diagonal),
]


@pytest.mark.parametrize("number", range(len(RUNS)), ids=[name for name, _, _ in RUNS])
def test_dialog_patterns(desktop, quorlith, number):
    """Each run in a program of its own, so that one run's fault does not
    hide the others: the runs before it are drawn first, each with "Ready!"
    and a click on the canvas that brings the dialog back with the values
    just used, which puts the dialog in the state this run changes; then
    this run is drawn and checked."""
    # The patterns are computed for this screen.
    assert desktop.x11.geometry("root")[2:] == (1024, 768)
    program = quorlith()
    wait_window(desktop.x11, "Pattern Maker", START_TIMEOUT)
    for name, settings, _ in RUNS[:number]:
        settings(desktop)
        press_ready(desktop, program, name)
        show_dialog(desktop)
    name, settings, check = RUNS[number]
    settings(desktop)
    press_ready(desktop, program, name)
    check(desktop)


# The first three points of the design-time pattern on a centre of (7680,
# 5760) twips, as the engine's worked example gives them: x and y in twips,
# and red.
FIRST_POINTS = [(7580.198, 6755.016, 25), (7481.359, 6740.089, 51), (7384.502, 6715.370, 75)]
# The design-time starting radius, 1000 twips, in pixels.
DESIGN_RADIUS = 1000 / 15


# The design's numbers as the boxes show them, in German notation and in
# the C locale's.
GERMAN = {"Pi": "3,14156", "Radius from center": "1000", "Circle Radius": "1000", "Frequency": ",1",
          "Radius from Center": ",01"}
C_NOTATION = {"Pi": "3.14156", "Radius from center": "1000", "Circle Radius": "1000", "Frequency": ".1",
              "Radius from Center": ".01"}
# Where the notation of numbers comes from (the desktop's LANG is C.UTF-8):
# LC_ALL over LC_NUMERIC over LANG, as POSIX orders them.
LOCALES = [
    ("LANG", {"LANG": "de_DE.UTF-8"}, GERMAN),
    ("LC_ALL", {"LC_ALL": "de_DE.UTF-8"}, GERMAN),
    ("LC_NUMERIC", {"LC_NUMERIC": "de_DE.UTF-8"}, GERMAN),
    ("LC_ALL-over-LANG", {"LANG": "de_DE.UTF-8", "LC_ALL": "C.UTF-8"}, C_NOTATION),
    ("LC_NUMERIC-over-LANG", {"LANG": "de_DE.UTF-8", "LC_NUMERIC": "C.UTF-8"}, C_NOTATION),
]


@pytest.mark.parametrize("locale_env, expected", [(env, boxes) for _, env, boxes in LOCALES],
                         ids=[name for name, _, _ in LOCALES])
def test_design_time_pattern_in_a_locale(desktop, quorlith, locale_env, expected):
    """A user who presses "Ready!" without touching anything gets the
    design-time pattern, the slowly widening red circle: the boxes show the
    design-time numbers in the notation of the user's locale (a German
    user's with the decimal comma), and the first points lie where the
    engine's worked example puts them, whatever the notation."""
    assert desktop.x11.geometry("root")[2:] == (1024, 768)
    accessibility.start(desktop)
    program = quorlith(env=dict(accessibility.PROGRAM_ENV, **locale_env))
    wait_window(desktop.x11, "Pattern Maker", START_TIMEOUT)

    # The boxes as a screen reader reads them.
    dialog = accessibility.wait_window(desktop, program, "Pattern Maker", "frame")
    boxes = {node.name: node.text for node in dialog.find("text")}
    assert boxes == expected, f"with {locale_env} the boxes should read {expected}, not {boxes}"
    press_ready(desktop, program, "design-defaults")

    # Red points only, all round the circle of 1000 twips and out from it.
    run = wait_for_pattern(desktop, "design-defaults", DESIGN_RADIUS - 1, DESIGN_RADIUS + 1, 0.2)
    assert (run.green, run.blue) == (0, 0) and run.red >= 250, f"the design-time pattern is red only: {run}"
    assert DESIGN_RADIUS - 1.5 <= run.least, \
        f"no point of the design-time pattern lies inside its starting radius {DESIGN_RADIUS:.2f} px: {run}"
    # The first points, in the pixels they fall in, with their red. Later
    # turns pass the same pixels at nearly the same angle, so the red there
    # may differ by a few units (a pixel spans about 0.015 radians).
    shot = run.shot
    for step, (x, y, red) in enumerate(FIRST_POINTS, 1):
        px, py = int(x // 15), int(y // 15)
        seen = shot.pixel(px, py)
        assert abs(seen[0] - red) <= 3 and seen[1:] == (0, 0), \
            f"step {step} of the design-time pattern lies in pixel ({px}, {py}) with red {red}, but that pixel " \
            f"is {seen} ({shot.path})"
    # Every point follows the design's angles: y runs a quarter turn behind
    # x, so the point's direction from the centre gives sin(ice) = dx / d,
    # and its red is round(255 |dx| / d). A pixel's direction is uncertain by
    # about a pixel in d, hence 2 + 300 / d.
    xs, ys, rgb = shot.lit()
    dx, dy = xs + 0.5 - CX, ys + 0.5 - CY
    d = np.hypot(dx, dy)
    faults = int((np.abs(rgb[:, 0] - 255 * np.abs(dx) / d) > 2 + 300 / d).sum())
    assert faults == 0, f"{faults} lit pixels whose red does not follow their direction from the centre: {run}"
