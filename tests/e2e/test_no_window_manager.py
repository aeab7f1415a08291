"""On an X server with no window manager (a kiosk, a bare session), nobody
gives a new window the keyboard: the Pattern Maker that opens over the canvas
takes it itself, as a window manager gives it to it on any other X11
desktop. Keys typed at it reach its controls (Space presses Ready!, which has
the focus, and the pattern starts), not the canvas under it (where Esc would
ask to quit)."""

import pytest

from harness import matrix
from harness.program import START_TIMEOUT
from harness.waits import holds_for, wait_until

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)


def shown_named(x11, name):
    """The mapped windows named exactly name. With no window manager no
    window carries WM_STATE, so the X server's own word is read."""
    ids = x11.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").split()
    return [int(w) for w in ids if x11.name(w) == name]


def x_focus(x11):
    """The window the X server sends the keys to (read only: the test never
    moves the focus)."""
    out = x11.run("xdotool", "getwindowfocus").strip()
    return int(out) if out.isdigit() else None


def test_dialog_that_opens_takes_the_keyboard(desktop, quorlith):
    x11 = desktop.x11
    assert not x11.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").count("window id"), \
        "this desktop should have no window manager"
    program = quorlith()
    # No window manager says which window is active: the X focus says it.
    dialog = wait_until(lambda: (found := shown_named(x11, "Pattern Maker")) and found[0], START_TIMEOUT)
    assert dialog, f"no mapped window is named \"Pattern Maker\"; the program {program.state()} " \
                   f"({desktop.screenshot('no-dialog').path})"
    assert wait_until(lambda: x_focus(x11) == dialog, 5), \
        f"the dialog should have the keyboard, but the X server sends the keys to " \
        f"\"{x11.name(x_focus(x11))}\" ({desktop.screenshot('focus-elsewhere').path})"

    desktop.key("space")
    assert wait_until(lambda: not shown_named(x11, "Pattern Maker"), 5), \
        f"Space, typed at the dialog with Ready! focused, should hide it ({desktop.screenshot('still-open').path})"
    assert holds_for(lambda: not shown_named(x11, "Exit"), 1.0), \
        "a key typed at the dialog reached the canvas and asked to quit"
    assert program.running(), f"the program {program.state()}"
