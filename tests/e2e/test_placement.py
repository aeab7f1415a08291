"""A user's placement of the dialog is kept: dragged by its title bar to
another place, hidden by "Ready!" and brought back by a click on the canvas,
it comes back where the user left it, on the X11 window managers and
through the XWayland of the compositors that let an X11 window ask for its
position."""

import pytest

from harness import matrix
from harness.program import CANVAS_CLICK, START_TIMEOUT, wait_dialog_over_canvas
from harness.waits import holds_for, wait_until

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

# How far the user drags the dialog, in pixels.
DRAG = (250, 170)
# How many times the dialog is hidden and brought back: an error in the
# position asked for adds up, round after round.
ROUNDS = 3


def test_dialog_comes_back_where_the_user_left_it(desktop, quorlith):
    x11 = desktop.x11
    program = quorlith()
    _, face = wait_dialog_over_canvas(desktop, program)
    dialog = x11.window_named("Pattern Maker")
    start = x11.geometry(dialog)
    top = x11.frame_extents(dialog)[2] if x11.frame_extents(dialog) else 20

    # Dragged by the middle of its title bar, as a user does.
    grab = (start.x + start.w // 2, start.y - max(4, top // 2))
    desktop.move_pointer(*grab)
    desktop.press()
    for step in range(1, 11):
        desktop.move_pointer(grab[0] + DRAG[0] * step // 10, grab[1] + DRAG[1] * step // 10)
    desktop.release()
    # Where the drag ended: a window manager may still be moving the window
    # after the button's release (mutter follows the pointer a frame late).
    moved = wait_until(lambda: (g := x11.geometry(dialog)) and (g.x, g.y) != (start.x, start.y)
                       and holds_for(lambda: x11.geometry(dialog) == g, 0.3) and g, 5)
    assert moved, f"dragging the title bar at {grab} by {DRAG} did not move the dialog from {start} " \
                  f"({desktop.screenshot('not-moved').path})"
    desktop.screenshot("moved")
    # The window manager ends the move when it handles the button's release,
    # and holds the keyboard until then (Esc cancels a move): the dialog
    # stays put and is the active window again before a key is typed.
    assert wait_until(lambda: holds_for(lambda: x11.geometry(dialog) == moved, 0.3)
                      and x11.active_window() == dialog, 5), \
        f"after the drag, the dialog should stay at {moved} and be active; {x11.focus()}"

    # "Ready!" (the focus is on it) hides the dialog; a click on the canvas
    # brings it back, active, with the focus on Ready! again. Round after
    # round, it comes back where the user left it.
    for round_ in range(1, ROUNDS + 1):
        desktop.key("space")
        assert wait_until(lambda: not x11.viewable(dialog) or not x11.windows_named("Pattern Maker"), 5), \
            f"round {round_}: Space on Ready! should hide the dialog"
        desktop.click(*CANVAS_CLICK)
        desktop.park_pointer()
        back = wait_until(lambda: x11.window_named("Pattern Maker"), START_TIMEOUT)
        assert back, f"round {round_}: a click on the canvas should bring the dialog back " \
                     f"({desktop.screenshot(f'no-dialog-{round_}').path})"
        assert wait_until(lambda: x11.active_window() == back, 5), \
            f"round {round_}: the dialog brought back should be active; {x11.focus()}"
        # The window manager places it as it maps it, and the program may
        # put an error right once it is active: wait for the place to settle.
        wait_until(lambda: holds_for(lambda: (g := x11.geometry(back)) and (g.x, g.y) == (moved.x, moved.y), 0.3),
                   5)
        shot = desktop.screenshot(f"back-{round_}")
        where = x11.geometry(back)
        assert (where.x, where.y) == (moved.x, moved.y), \
            f"round {round_}: the dialog should come back where the user left it, {moved}, but it is at " \
            f"{where} ({shot.path})"
        dialog = back
    assert program.running(), f"the program {program.state()}"
