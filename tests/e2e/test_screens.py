"""Screens that come and go, on Xvfb with openbox.

Started while no output is active (a monitor switched off or not yet
plugged in), the program shows no window; when the first screen appears, the
splash, the canvas over the whole of it and the dialog follow, as at an
ordinary start. Xvfb's RandR turns its one output off when the screen is
made smaller than the output, and on again with a mode of its own.
"""

import time

import pytest

from desktops import SCREEN_HEIGHT, SCREEN_WIDTH, START_TIMEOUT, Rect, wait_until, wait_window

pytestmark = pytest.mark.parametrize("desktop", ["openbox"], indirect=True)

OUTPUT = "screen"  # the name of Xvfb's one output
MODE = f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}"


def active_outputs(x11):
    """The outputs that show a part of the screen (their line has a
    geometry such as 1024x768+0+0)."""
    return [line.split()[0] for line in x11.run("xrandr").splitlines()
            if " connected" in line and "+" in line.split(" connected", 1)[1]]


def program_windows(x11, program):
    return [w for w in x11.client_list() if x11.prop(w, "_NET_WM_PID") == str(program.pid)]


def test_windows_wait_for_the_first_screen(desktop, quorlith):
    x11 = desktop.x11
    # A screen smaller than the output switches the output off (xrandr
    # says so with an error, which is the point).
    x11.run("xrandr", "--fb", "800x600")
    assert not active_outputs(x11), f"the output should be off, but xrandr says:\n{x11.run('xrandr')}"

    program = quorlith()
    time.sleep(2)
    assert program.running(), f"with no active screen the program {program.state()}"
    assert not program_windows(x11, program), \
        f"with no active screen the program should show no window yet, but it shows {x11.window_names()}"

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
