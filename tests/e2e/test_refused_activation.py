"""A window manager that will not activate the canvas as it maps it (focus
stealing prevention at its strictest; here a KWin window rule for the
canvas, as a user may set one) marks it as demanding attention instead. The
Pattern Maker opens over the canvas all the same, without the keyboard; the
user clicks it, and Space presses "Ready!", which has the focus."""

import pytest

from harness import matrix
from harness.program import START_TIMEOUT, wait_dialog_over_canvas
from harness.waits import wait_until

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

DEMANDS_ATTENTION = "_NET_WM_STATE_DEMANDS_ATTENTION"


def test_dialog_opens_over_a_canvas_never_activated(desktop, quorlith):
    x11 = desktop.x11
    program = quorlith()
    canvas = wait_until(lambda: x11.window_named("Form1"), START_TIMEOUT, interval=0.1)
    assert canvas, f"the canvas did not show; the program {program.state()} " \
                   f"({desktop.screenshot('no-canvas').path})"
    # What the test is about: the window manager kept the keyboard from the
    # canvas (a fact of the desktop, not of the program).
    assert wait_until(lambda: DEMANDS_ATTENTION in x11.prop_items(canvas, "_NET_WM_STATE"), 10), \
        f"{desktop.name} should refuse the canvas the keyboard and mark it as demanding attention; " \
        f"its state is {x11.prop_items(canvas, '_NET_WM_STATE')}, {x11.focus()}"

    wait_dialog_over_canvas(desktop, program, active=False)
    dialog = x11.window_named("Pattern Maker")
    assert x11.active_window() != canvas, "the canvas was activated after all: this test proves nothing here"

    # The user comes to the program: a click on the dialog, away from its
    # controls, gives it the keyboard.
    inside = x11.geometry(dialog)
    desktop.click(inside.x + 6, inside.y + 6)
    assert wait_until(lambda: x11.active_window() == dialog, 5), \
        f"a click on the dialog should activate it; {x11.focus()} ({desktop.screenshot('dialog-not-active').path})"
    desktop.key("space")
    assert wait_until(lambda: not x11.viewable(dialog), 5), \
        f"Space, with \"Ready!\" focused, should hide the dialog ({desktop.screenshot('dialog-still-open').path})"
    assert program.running(), f"the program {program.state()}"
