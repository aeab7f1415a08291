"""Screens that come and go or change size.

Started while no output is active (a monitor switched off or not yet
plugged in), the program shows no window; when the first screen appears, the
splash, the canvas over the whole of it and the dialog follow, as at an
ordinary start (Xvfb with openbox: Xvfb's RandR turns its one output off when
the screen is made smaller than the output, and on again with a mode of its
own).

The screen changes size while a pattern draws (Xephyr with openbox, resized
through RandR as a user changes the resolution): the canvas stays full
screen and covers the new size, the pattern stays where it was drawn, around
the centre of the screen the program started on, and the program still
answers the keyboard.

The output shrinks and then turns a quarter while a pattern draws (mutter,
its mode and rotation changed through its display settings on the session
bus): the canvas hands the compositor buffers of the output's new size, not
of the larger image it keeps, which would make its surface larger than the
output (onto a neighbouring one); the ring stays where it was drawn.

Two outputs side by side (weston with two outputs, the program natively and
through Xwayland): the canvas covers the first output entirely, the pattern
grows from that output's centre, the other output shows the desktop, and a
click on the canvas brings the dialog back.
"""

import os
import time

import pytest

from harness.desktops import SMALLER_MODE
from harness.program import CANVAS_CLICK, RING_LEAST, RING_MOST, START_TIMEOUT, type_ring_and_ready
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect, dark_text, face_colour, ring_only
from harness.waits import holds_for, wait_until
from harness.x11 import wait_no_window, wait_window

OUTPUT = "screen"  # the name of Xvfb's one output
MODE = f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}"


def active_outputs(x11):
    """The outputs that show a part of the screen (their line has a
    geometry such as 1024x768+0+0)."""
    return [line.split()[0] for line in x11.run("xrandr").splitlines()
            if " connected" in line and "+" in line.split(" connected", 1)[1]]


# The window the toolkit makes on the X server as it connects.
SELECTION_OWNER = "^Qt Selection Owner for quorlith$"


def asleep(program, span=0.5):
    """The program used less than a third of the span's time on a processor
    (measured over span seconds)."""
    ticks, clock = program.cpu_ticks(), time.monotonic()
    time.sleep(span)
    used = (program.cpu_ticks() - ticks) / os.sysconf("SC_CLK_TCK")
    return used < (time.monotonic() - clock) / 3


def program_windows(x11, program):
    return [w for w in x11.client_list() if x11.prop(w, "_NET_WM_PID") == str(program.pid)]


@pytest.mark.parametrize("desktop", ["openbox"], indirect=True)
def test_windows_wait_for_the_first_screen(desktop, quorlith):
    x11 = desktop.x11
    # A screen smaller than the output switches the output off (xrandr
    # says so with an error, which is the point).
    x11.run("xrandr", "--fb", "800x600")
    assert not active_outputs(x11), f"the output should be off, but xrandr says:\n{x11.run('xrandr')}"

    program = quorlith()
    # First the program is up and waiting: connected to the X server (the
    # toolkit's selection owner window exists) and asleep in its event loop,
    # using next to no processor time. A program that is merely slow is
    # neither yet; one that shows a window shows it by then.
    assert wait_until(lambda: x11.run("xdotool", "search", "--name", SELECTION_OWNER).split(), START_TIMEOUT), \
        f"the program did not connect to the X server within {START_TIMEOUT} s; it {program.state()}"
    assert wait_until(lambda: asleep(program), START_TIMEOUT, interval=0), \
        f"with no active screen the program should wait asleep, but it keeps a processor busy; it {program.state()}"
    assert holds_for(lambda: not program_windows(x11, program), 2), \
        f"with no active screen the program should show no window yet, but it shows {x11.window_names()}"
    assert program.running(), f"with no active screen the program {program.state()}"

    switched_on = time.monotonic()
    x11.run("xrandr", "--fb", MODE, "--output", OUTPUT, "--mode", MODE)
    assert active_outputs(x11) == [OUTPUT], f"the output should be on again, but xrandr says:\n{x11.run('xrandr')}"

    # First the splash (the program's window without a caption), centred
    # on the screen that appeared.
    def splash():
        for window in program_windows(x11, program):
            if not x11.prop(window, "WM_NAME") and x11.viewable(window):
                return window
        return None

    found = wait_until(splash, START_TIMEOUT, interval=0.05)
    assert found, f"no splash within {START_TIMEOUT} s of the screen appearing; windows: {x11.window_names()}"
    inside = x11.geometry(found)
    centre_offset = (inside.x + inside.w / 2 - SCREEN_WIDTH / 2, inside.y + inside.h / 2 - SCREEN_HEIGHT / 2)
    assert all(abs(d) <= 1 for d in centre_offset), \
        f"the splash should be centred on the {MODE} screen, but it is {inside} ({desktop.screenshot('splash').path})"

    # Then the canvas over the whole screen, and the dialog on it.
    canvas = wait_window(x11, "Form1", START_TIMEOUT)
    assert canvas, f"no canvas after the splash; windows: {x11.window_names()}"
    assert wait_until(lambda: x11.geometry(canvas) == Rect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), 5), \
        f"the canvas should cover the {MODE} screen, but it is {x11.geometry(canvas)}"
    assert wait_window(x11, "Pattern Maker", START_TIMEOUT), \
        f"no dialog over the canvas; windows: {x11.window_names()} ({desktop.screenshot('no-dialog').path})"
    assert time.monotonic() - switched_on >= 3.0, "the canvas should follow the splash's three seconds"
    desktop.screenshot("dialog-on-the-new-screen")


# --- a screen that changes size while a pattern draws -------------------------------

# The ring that does not grow (harness.program), around the centre of the
# screen the program started on.
CX, CY = SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2
# The ring counts as drawn with at least this many pixels lit.
RING_PIXELS = 500
# How much of the ring a screenshot after a change still shows lit.
KEPT = 0.95
# The ring counts as drawn when a screenshot has at most this many times the
# lit pixels of the one half a second before.
DRAWN = 1.01
# The changes, each from the last, the screen checked after the last size
# of each: larger, smaller, and larger than at the start, heard of by the
# window manager and the program in whichever order they happen to; the same
# while the window manager is busy for half a second, so the program hears of
# the change first; and a burst of changes one right after the other (a
# display settings tool trying modes).
BUSY = 0.5
CHANGES = [
    ([(1280, 1024)], 0),
    ([(800, 600)], 0),
    ([(1600, 1200)], 0),
    ([(1280, 1024)], BUSY),
    ([(800, 600)], BUSY),
    ([(1600, 1200)], BUSY),
    ([(1024, 768), (1280, 1024), (800, 600), (1600, 1200), (1024, 768), (1280, 1024)], 0),
]


def lit_pixels(shot):
    """The set of (x, y) of the pixels that are not black."""
    xs, ys, _ = shot.lit((0, 0, 0), 0)
    return set(zip(xs.tolist(), ys.tolist()))


def ring_seen(shot):
    """What the screenshot shows: its lit pixels and how far they lie from
    (CX, CY)."""
    count, least, most = shot.radii(CX, CY)
    return f"{shot.width}x{shot.height}, {count} lit pixels {least} to {most} px from ({CX}, {CY}) ({shot.path})"


def is_ring(shot):
    """Black all over but for a ring around (CX, CY): nothing unpainted, no
    other window, no point elsewhere."""
    return ring_only(shot, (CX, CY), RING_LEAST, RING_MOST, RING_PIXELS)[0]


@pytest.mark.parametrize("desktop", ["xephyr-openbox"], indirect=True)
def test_screen_changes_size_while_a_pattern_draws(desktop, quorlith):
    x11 = desktop.x11
    program = quorlith()
    canvas = wait_window(x11, "Form1", START_TIMEOUT)
    wait_window(x11, "Pattern Maker", START_TIMEOUT)
    type_ring_and_ready(desktop)
    wait_no_window(x11, "Pattern Maker", 5)

    # The ring drawn in full: its points add next to no pixels any more (the
    # run goes on drawing it, some points in colours down to black).
    last = [0]

    def ring_complete():
        shot = desktop.screenshot("ring")
        count = len(lit_pixels(shot))
        done = is_ring(shot) and 0 < last[0] and count <= last[0] * DRAWN
        last[0] = count
        return shot if done else None

    before = wait_until(ring_complete, 10, interval=0.5)
    assert before, f'after "Ready!" the screen should show a ring around its centre; the program ' \
                   f'{program.state()}; {ring_seen(desktop.screenshot("no-ring"))}'
    ring = lit_pixels(before)

    for sizes, busy in CHANGES:
        for width, height in sizes:
            desktop.resize_screen(width, height, busy)
        name = "x".join(map(str, sizes[-1])) + ("-busy-wm" if busy else "")
        size = "x".join(map(str, sizes[-1])) + (f" (the window manager busy for {busy} s)" if busy else "")

        assert wait_until(lambda: x11.geometry(canvas) == Rect(0, 0, width, height), 5), \
            f"after the screen became {size}, the canvas should cover it, but it is {x11.geometry(canvas)}"
        states = x11.prop_items(canvas, "_NET_WM_STATE")
        assert "_NET_WM_STATE_FULLSCREEN" in states, \
            f"after the screen became {size}, the canvas should be full screen still, but its states are {states}"

        # The ring where it was: its pixels at the same places (a ring moved
        # by a pixel keeps few of them), and all else black, the new area
        # included. The run goes on drawing the ring, some points in colours
        # down to black, so a few of its pixels may change.
        def same_ring():
            shot = desktop.screenshot(f"screen-{name}")
            return shot if (shot.width, shot.height) == (width, height) and is_ring(shot) \
                and len(ring & lit_pixels(shot)) >= KEPT * len(ring) else None

        shot = wait_until(same_ring, 5, interval=0.3)
        if not shot:
            shot = desktop.screenshot(f"not-the-ring-{name}")
            now = lit_pixels(shot)
            assert False, f"after the screen became {size}, the screen should show the same ring at the same " \
                          f"place and nothing else: {len(ring - now)} of its {len(ring)} pixels are gone, " \
                          f"{len(now - ring)} others are lit; {ring_seen(shot)}; before: {ring_seen(before)}"
        assert program.running(), f"after the screen became {size}, the program {program.state()}"

    # Still answering the keyboard: Esc asks to quit, No goes back to the
    # pattern.
    desktop.key("Escape")
    wait_window(x11, "Exit", 5)
    desktop.screenshot("quit-question")
    desktop.key("n")
    wait_no_window(x11, "Exit", 5)
    assert holds_for(program.running, 0.5), f"after No, the program {program.state()}"
    assert wait_until(lambda: is_ring(desktop.screenshot("after-no")), 5, interval=0.3), \
        f"after No, the screen should show the ring alone again; {ring_seen(desktop.screenshot('not-the-ring'))}"


# --- two outputs --------------------------------------------------------------------

FIRST_OUTPUT = Rect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
SECOND_OUTPUT = Rect(SCREEN_WIDTH, 0, SCREEN_WIDTH, SCREEN_HEIGHT)


def start_and_ring(desktop, program):
    """The canvas in its face colour over the first output with the dialog,
    then the ring and "Ready!". Returns the face colour."""
    def canvas_and_dialog():
        shot = desktop.screenshot("dialog")
        face, count = face_colour(shot, FIRST_OUTPUT)
        # On the first output: the second one's panel is dark too.
        return face if face and count >= FIRST_OUTPUT.w * FIRST_OUTPUT.h // 3 \
            and dark_text(shot, FIRST_OUTPUT) > 1000 else None

    face = wait_until(canvas_and_dialog, START_TIMEOUT, interval=0.3)
    assert face, f"the canvas with the dialog did not show on the first output; the program {program.state()} " \
                 f"({desktop.screenshot('no-dialog').path})"
    type_ring_and_ready(desktop)
    return face


def expect_canvas_on(desktop, program, output, other, what):
    """The canvas over the whole of output, in the full-screen state, black
    but for the ring around the output's centre; the other output shows the
    desktop."""
    cx, cy = output.centre
    pointer = desktop.pointer_area()

    def ring_on_output(name):
        """The output black but for the ring around its centre, where the
        compositor's pointer is not: (ok, what was seen)."""
        shot = desktop.screenshot(name)
        return shot, ring_only(shot, (cx, cy), RING_LEAST, RING_MOST, RING_PIXELS, output, pointer)

    found = wait_until(lambda: (lambda r: r[0] if r[1][0] else None)(ring_on_output("ring")), 10, interval=0.3)
    if not found:
        _, (_, seen) = ring_on_output("no-ring")
        assert False, f"{what}, the output {output} should be black all over, its panel included, but for a ring " \
                      f"around its centre ({cx}, {cy}); it has {seen}; the program {program.state()}"
    shot = found
    black = shot.count((0, 0, 0), 16, other)
    assert black < other.w * other.h // 100, \
        f"{what}, the canvas should cover the output {output} alone, but {black} pixels of the output {other} are " \
        f"black ({shot.path})"
    if desktop.x11:
        canvas = desktop.x11.window_named("Form1")
        assert desktop.x11.geometry(canvas) == output, \
            f"{what}, the canvas should cover the output {output}, but it is {desktop.x11.geometry(canvas)}"
        states = desktop.x11.prop_items(canvas, "_NET_WM_STATE")
        assert "_NET_WM_STATE_FULLSCREEN" in states, \
            f"{what}, the canvas should be full screen, but its states are {states}"


def expect_dialog_back(desktop, program, face, click):
    desktop.click(*click)
    desktop.park_pointer()

    def dialog_back():
        shot = desktop.screenshot("dialog-back")
        return shot.count(face, 8) >= 50000 and dark_text(shot) > 1000

    assert wait_until(dialog_back, 5, interval=0.3), \
        f"a click on the canvas at {click} should bring the dialog back " \
        f"({desktop.screenshot('no-dialog-back').path}); the program {program.state()}"


@pytest.mark.parametrize("desktop", ["weston-2-outputs", "weston-2-outputs-xwayland"], indirect=True)
def test_two_outputs(desktop, quorlith):
    program = quorlith()
    face = start_and_ring(desktop, program)
    expect_canvas_on(desktop, program, FIRST_OUTPUT, SECOND_OUTPUT, 'after "Ready!"')
    expect_dialog_back(desktop, program, face, CANVAS_CLICK)


@pytest.mark.parametrize("desktop", ["mutter-output-changes"], indirect=True)
def test_output_shrinks_and_turns(desktop, quorlith):
    program = quorlith()
    start_and_ring(desktop, program)
    centre = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
    assert wait_until(lambda: ring_only(desktop.screenshot("ring"), centre, RING_LEAST, RING_MOST, 100,
                                        away=desktop.pointer_area())[0], 10, interval=0.2), \
        f"the ring did not show round the output's centre ({desktop.screenshot('no-ring').path})"

    width, height = SMALLER_MODE
    for turned, size in ((False, (width, height)), (True, (height, width))):
        made = len(program.buffer_sizes())
        desktop.change_output(width, height, turned)
        what = f"the output {width}x{height}{', turned,' if turned else ''}"
        # The newest buffer is the output's size (one of the size before may
        # still be made for a frame that went out before the change).
        assert wait_until(lambda: program.buffer_sizes()[made:][-1:] == [size], 10, interval=0.2), \
            f"after {what} the canvas should hand the compositor buffers of {size[0]} x {size[1]}; it made " \
            f"{program.buffer_sizes()[made:]} ({desktop.screenshot('buffers').path}, {program.log})"
        assert program.running(), f"after {what} the program {program.state()}"
    # The ring, drawn before, is where it was: inside the output's top
    # 600 x 600 pixels, which both shapes of it cover.
    shot = desktop.screenshot("turned")
    ok, seen = ring_only(shot, centre, RING_LEAST, RING_MOST, 100, rect=Rect(0, 0, height, height),
                         away=desktop.pointer_area())
    assert ok, f"after the output turned, the ring should still show where it was drawn; {seen}"
