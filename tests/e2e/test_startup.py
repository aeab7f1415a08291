"""Start-up on Xvfb with openbox: the splash, then the canvas.

The splash is the first window to show, centred, 5745 x 5610 twips (383 x
374 pixels at 15 twips per pixel) inside a plain frame with no title bar,
kept out of the taskbar, showing its picture (a red disc on black with white
text under it). The canvas follows three seconds later, whether or not a key
closed the splash early; only a key that types a character closes it. The
wait keeps no processor busy. The canvas is a borderless window named
"Form1" over the whole screen at (0, 0), kept out of the taskbar, in the
toolkit's light grey face colour everywhere until a run clears it.
"""

import os
import time

import numpy as np
import pytest

from desktops import SCREEN_HEIGHT, SCREEN_WIDTH, START_TIMEOUT, Rect, start_to_canvas, wait_no_window, wait_until, wait_window

pytestmark = pytest.mark.parametrize("desktop", ["openbox"], indirect=True)

SPLASH_WIDTH, SPLASH_HEIGHT = 383, 374
# The splash waits three seconds after it shows, and it shows after the
# program started, so the canvas shows at least this long after the start.
SHORTEST_WAIT = 3.0


def find_splash(x11, program):
    """The splash: the program's managed window whose caption (WM_NAME) is
    empty. (The toolkit names such a window after the program in
    _NET_WM_NAME, which a title bar would show; the splash has none.)"""
    for window in x11.client_list():
        if x11.prop(window, "_NET_WM_PID") == str(program.pid) and not x11.prop(window, "WM_NAME") \
                and x11.viewable(window):
            return window
    return None


def start_to_splash(desktop, quorlith):
    """Starts the program and waits for the splash, which must come before
    the canvas. Returns the program, the splash and when it was seen."""
    x11 = desktop.x11
    program = quorlith()
    splash = wait_until(lambda: find_splash(x11, program), START_TIMEOUT)
    seen = time.monotonic()
    assert splash, f"no splash appeared; windows: {x11.window_names()}; program {program.state()}"
    assert not x11.windows_named("Form1"), "the canvas showed together with the splash, not after it"
    print(f"splash {splash:#x} seen {seen - program.started:.3f} s after the start")
    return program, splash, seen


def expect_canvas_after_wait(desktop, program, splash, how):
    """The canvas comes only after the three seconds, with the splash gone
    and the dialog following."""
    x11 = desktop.x11
    assert wait_until(lambda: x11.windows_named("Form1"), START_TIMEOUT), f"{how}: the canvas did not show"
    shown = time.monotonic()
    assert not x11.viewable(splash), f"{how}: the splash is still there with the canvas"
    assert shown - program.started >= SHORTEST_WAIT, \
        f"{how}: the canvas showed {shown - program.started:.3f} s after the start, before the three seconds"
    wait_window(x11, "Pattern Maker", 5)
    assert program.running(), f"{how}: with the canvas shown, the program {program.state()}"


def is_red(rgb):
    # Red at least 16 and four times green and blue: the disc's brightness
    # falls to black at its top and bottom, so darker red counts too.
    return (rgb[:, 0] >= 16) & (4 * rgb[:, 1] <= rgb[:, 0]) & (4 * rgb[:, 2] <= rgb[:, 0])


def test_splash_then_canvas(desktop, quorlith):
    x11 = desktop.x11
    program, splash, _ = start_to_splash(desktop, quorlith)

    # Its frame, place and picture first, while it surely shows. A plain
    # frame, as wide on every side, no title bar: the window manager's
    # frame, or one the splash draws around its picture itself, or both.
    extents = x11.frame_extents(splash) or (0, 0, 0, 0)
    assert len(set(extents)) == 1, \
        f"the splash's frame should be as wide on every side, but it is (left, right, top, bottom) {extents}"
    assert "_NET_WM_STATE_SKIP_TASKBAR" in x11.prop_items(splash, "_NET_WM_STATE"), \
        f"the splash should be kept out of the taskbar; _NET_WM_STATE: {x11.prop(splash, '_NET_WM_STATE')}"
    window = x11.geometry(splash)
    own = (window.w - SPLASH_WIDTH) // 2
    assert (window.w - SPLASH_WIDTH, window.h - SPLASH_HEIGHT) == (2 * own, 2 * own) and own in (0, 1), \
        f"the splash's inside should be its {SPLASH_WIDTH}x{SPLASH_HEIGHT} picture, with a frame of its own " \
        f"of at most a pixel, but it is {window}"
    frame = extents[2] + own
    assert 1 <= frame <= 4, f"the splash should have a thin frame and no title bar, but its frame is {frame} px"
    inside = Rect(window.x + own, window.y + own, SPLASH_WIDTH, SPLASH_HEIGHT)
    # Centred: its picture lies as far from the left as from the right edge
    # of the screen, and from the top as from the bottom, to a pixel.
    assert abs(2 * inside.x + SPLASH_WIDTH - SCREEN_WIDTH) <= 1, \
        f"the splash should be centred across the screen, but its picture starts at x = {inside.x}"
    assert abs(2 * inside.y + SPLASH_HEIGHT - SCREEN_HEIGHT) <= 1, \
        f"the splash should be centred down the screen, but its picture starts at y = {inside.y}"

    shot = desktop.screenshot("splash")

    # The processor time the program takes while it waits, against the time
    # on the clock, measured in the middle of the wait.
    ticks_before, clock_before = program.cpu_ticks(), time.monotonic()
    time.sleep(1)
    ticks_after, clock_after = program.cpu_ticks(), time.monotonic()
    if not x11.viewable(splash):
        gone = time.monotonic() - program.started
        assert gone >= SHORTEST_WAIT, f"the splash went {gone:.3f} s after the start, before the three seconds"
    cpu = (ticks_after - ticks_before) / os.sysconf("SC_CLK_TCK")
    wall = clock_after - clock_before
    print(f"while waiting, the program used {cpu:.2f} s of processor time in {wall:.3f} s")
    assert cpu < wall / 3, f"the program used {cpu:.2f} s of processor time during {wall:.2f} s of the splash's wait"

    # The frame shows: the pixels around the picture stand out from its
    # black.
    around = [shot.pixel(x, y) for x in range(inside.x - 1, inside.right + 1) for y in (inside.y - 1, inside.bottom)]
    around += [shot.pixel(x, y) for y in range(inside.y, inside.bottom) for x in (inside.x - 1, inside.right)]
    dark = sum(1 for rgb in around if max(rgb) <= 40)
    assert dark == 0, f"{dark} of the {len(around)} pixels around the splash's picture are dark: its frame does " \
                      f"not show ({shot.path})"

    # The picture: black at the corners; a red disc, centred across, round
    # (as tall as wide, with its bounding box's corners dark); white text
    # under it.
    for x, y in ((3, 3), (SPLASH_WIDTH - 4, 3), (3, SPLASH_HEIGHT - 4), (SPLASH_WIDTH - 4, SPLASH_HEIGHT - 4)):
        seen = shot.pixel(inside.x + x, inside.y + y)
        assert max(seen) <= 16, f"the splash should be black at ({x}, {y}), but it is {seen} ({shot.path})"
    xs, ys, rgb = shot.lit((0, 0, 0), 0, inside)
    xs, ys = xs - inside.x, ys - inside.y
    red = is_red(rgb)
    assert red.sum() > 0, f"the splash shows no red ({shot.path})"
    disc_left, disc_right = int(xs[red].min()), int(xs[red].max())
    disc_top, disc_bottom = int(ys[red].min()), int(ys[red].max())
    print(f"splash: {int(red.sum())} red pixels from ({disc_left}, {disc_top}) to ({disc_right}, {disc_bottom})")
    disc_width, disc_height = disc_right - disc_left + 1, disc_bottom - disc_top + 1
    assert disc_width >= SPLASH_WIDTH // 2, f"the splash's red disc should be large, but it is {disc_width} px wide"
    assert abs(disc_width - disc_height) <= 6, \
        f"the splash's red disc should be round, but it is {disc_width}x{disc_height} px"
    assert abs(disc_left + disc_right - SPLASH_WIDTH + 1) <= 8, \
        f"the splash's red disc should be centred across, but it spans x {disc_left} to {disc_right}"
    # The corners of its bounding box, a tenth of its size in, hold no red.
    cx, cy = (disc_right - disc_left) / 10, (disc_bottom - disc_top) / 10
    in_corner = (((xs < disc_left + cx) | (xs > disc_right - cx))
                 & ((ys < disc_top + cy) | (ys > disc_bottom - cy)))
    assert int((red & in_corner).sum()) == 0, \
        f"{int((red & in_corner).sum())} red pixels in the corners of the red disc's bounding box ({shot.path})"
    white = np.all(rgb >= 200, axis=1)
    assert white.sum() >= 100, f"the splash should show white text, but only {int(white.sum())} pixels are white"
    text_top = int(ys[white].min())
    assert text_top > disc_bottom, \
        f"the splash's white text should be under the disc (below y = {disc_bottom}), but it starts at y = {text_top}"

    # Then the canvas, the splash gone, and the dialog over it.
    expect_canvas_after_wait(desktop, program, splash, "no key")


@pytest.mark.parametrize("keys, closes", [(["a"], True), (["Right", "F2", "shift"], False)],
                         ids=["letter", "keys-without-character"])
def test_splash_keys(desktop, quorlith, keys, closes):
    """The splash takes the keyboard focus itself, so the user just types: a
    letter closes it at once (the canvas still waits for the three seconds);
    keys that type no character leave it."""
    x11 = desktop.x11
    program, splash, seen = start_to_splash(desktop, quorlith)
    assert wait_until(lambda: x11.active_window() == splash, 3), \
        f"the splash should have the keyboard focus, but {x11.active_window()} has it"
    if closes:
        desktop.key(*keys)
        assert wait_until(lambda: not x11.viewable(splash), 2), \
            f"the key {keys[0]} should close the splash, but it is still there"
        closed = time.monotonic()
        desktop.screenshot("splash-closed-by-key")
        assert not x11.windows_named("Form1"), \
            "the canvas should wait for the three seconds, but it showed when the splash closed"
        print(f"the key {keys[0]} closed the splash {closed - seen:.3f} s after it was seen")
        assert program.running(), f"after a key closed the splash, the program {program.state()}"
    else:
        for key in keys:
            desktop.key(key)
            assert not wait_until(lambda: not x11.viewable(splash), 0.3), \
                f"the key {key} should leave the splash open, but it closed it"
        desktop.screenshot("splash-after-keys")
    expect_canvas_after_wait(desktop, program, splash, " ".join(keys))


def is_light_grey(rgb):
    """Red, green and blue nearly equal and bright, but not white."""
    r, g, b = rgb
    return all(0xC0 <= c <= 0xF8 for c in rgb) and abs(r - g) <= 8 and abs(g - b) <= 8


def test_canvas_window(desktop, quorlith):
    """The canvas as it first shows, once the dialog that opens over it by
    itself is closed (Alt+F4, which does not end the program)."""
    x11 = desktop.x11
    program, canvas = start_to_canvas(desktop, quorlith)

    assert len(x11.windows_named("Form1")) == 1, f"windows named Form1: {x11.windows_named('Form1')}"
    geometry = x11.geometry(canvas)
    assert geometry == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), \
        f"the canvas should cover the {SCREEN_WIDTH}x{SCREEN_HEIGHT} screen at (0, 0), but it is {geometry}"
    # No frame: the window manager puts no border or title bar around it,
    # and it is never maximised (full screen, which keeps panels and
    # taskbars under it, is allowed).
    assert x11.frame_extents(canvas) == (0, 0, 0, 0), \
        f"the canvas should have no frame, but its frame extents are {x11.frame_extents(canvas)}"
    state = x11.prop_items(canvas, "_NET_WM_STATE")
    assert "_NET_WM_STATE_SKIP_TASKBAR" in state, f"the canvas should be out of the taskbar; state {state}"
    for unwanted in ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"):
        assert unwanted not in state, f"the canvas should not have {unwanted}; state {state}"

    # Every pixel of the screen in one colour: the canvas is painted all
    # over and nothing else shows.
    def one_colour():
        shot = desktop.screenshot("canvas")
        return shot if shot.top(1)[0][1] == SCREEN_WIDTH * SCREEN_HEIGHT else None

    shot = wait_until(one_colour, 5)
    last = desktop.screenshot("canvas-not-one-colour") if not shot else shot
    assert shot, f"the screen should be one colour, but its colours are {last.top(5)} ({last.path})"
    canvas_colour = shot.top(1)[0][0]
    assert is_light_grey(canvas_colour), f"the canvas should be light grey, but it is {canvas_colour}"
    # Spot checks at the corners and the centre, read one pixel at a time.
    for x, y in ((0, 0), (SCREEN_WIDTH - 1, 0), (0, SCREEN_HEIGHT - 1), (SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1),
                 (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)):
        assert shot.pixel(x, y) == canvas_colour, f"the colour at ({x}, {y}) is {shot.pixel(x, y)}"
