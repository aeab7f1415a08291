"""Keys on the canvas, on Xvfb with openbox: Esc asks "Sure you wanna
quit?" in a modal box titled "Exit" (read as texts from the accessibility
bus, as a screen reader reads them); No keeps the program running, Yes (the
default button) ends it at once with status 0. No other key opens anything
or ends the program.

The canvas gets the keys as a user's would reach it: the dialog that opens
by itself is closed with Alt+F4, after which the canvas has the keyboard.
"""

import pytest

import accessibility
from desktops import SCREEN_HEIGHT, SCREEN_WIDTH, START_TIMEOUT, start_to_canvas, wait_no_window, wait_until, wait_window

pytestmark = pytest.mark.parametrize("desktop", ["openbox"], indirect=True)

SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT




def open_confirmation(desktop, program, after=""):
    """Esc, which must go to the canvas and open the quit confirmation and
    nothing else. Returns the box."""
    x11 = desktop.x11
    desktop.key("Escape")
    box = wait_until(lambda: x11.window_named("Exit"), 5)
    assert program.running(), f"after Esc{after} on the canvas, the program {program.state()}"
    assert box, f'Esc{after} on the canvas should open a window titled "Exit"; windows open: ' \
                f'{x11.window_names()}; {x11.focus()}'
    assert x11.window_names() == ["Exit", "Form1"], f"windows open with the quit confirmation: {x11.window_names()}"
    return box


def expect_answered_no(desktop, program, answer):
    """The box is gone, the program runs on and only the canvas is left."""
    x11 = desktop.x11
    wait_no_window(x11, "Exit", 5)
    assert program.running(), f'after answering No with "{answer}", the program {program.state()}'
    assert x11.window_names() == ["Form1"], f'windows open after answering No with "{answer}": {x11.window_names()}'


def expect_canvas_only(desktop, canvas_colour, name):
    def canvas_only():
        shot = desktop.screenshot(name)
        return shot.count(canvas_colour) == SCREEN_PIXELS, shot

    ok, shot = wait_until(lambda: canvas_only()[0] and canvas_only(), 5) or canvas_only()
    assert ok, f"{name}: the screen should be all canvas {canvas_colour}, but other pixels show in " \
               f"{shot.bbox_unlike(canvas_colour)} ({shot.path})"


def test_canvas_keys(desktop, quorlith):
    x11 = desktop.x11
    accessibility.start(desktop)
    program, canvas = start_to_canvas(desktop, quorlith, env=accessibility.PROGRAM_ENV)
    shot = desktop.screenshot("canvas")
    canvas_colour = shot.pixel(SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)

    # --- the box ---
    box = open_confirmation(desktop, program)
    shot = desktop.screenshot("confirmation")
    assert "_NET_WM_STATE_MODAL" in x11.prop_items(box, "_NET_WM_STATE"), \
        f"the quit confirmation should be modal; _NET_WM_STATE: {x11.prop(box, '_NET_WM_STATE')}"
    # It belongs to the canvas, so the window manager keeps it above it.
    assert x11.transient_for(box) == canvas, \
        f"the quit confirmation should be transient for the canvas {canvas:#x}, but it is for {x11.transient_for(box)}"
    inside = x11.geometry(box)
    print(f"quit confirmation {box:#x}: {inside}")
    # Its words, as a screen reader reads them: an alert titled "Exit" that
    # says "Sure you wanna quit?" and has the buttons Yes and No.
    alert = accessibility.wait_window(desktop, program, "Exit")
    buttons = sorted(button.name for button in alert.find("push button"))
    assert (alert.role, alert.texts(), buttons) == ("alert", ["Sure you wanna quit?"], ["No", "Yes"]), \
        f"the quit confirmation reads as {alert} saying {alert.texts()} with the buttons {buttons}"
    # It shows on top of the canvas: its inside is not plain canvas...
    assert shot.bbox_unlike(canvas_colour, 0, inside) is not None, \
        f"the quit confirmation does not show: its area is plain canvas colour ({shot.path})"
    # ...and its face has the colour of the canvas, both being the toolkit's
    # default face colour.
    assert shot.pixel(inside.x + 2, inside.y + 2) == canvas_colour, \
        f"the box's face next to its top left corner is {shot.pixel(inside.x + 2, inside.y + 2)}, " \
        f"not the canvas's {canvas_colour}"

    # --- No --- the ways to answer No from the keyboard: the button's
    # mnemonic, and moving the focus from Yes (the default) to No and
    # pressing it.
    for answer in (["n"], ["Tab", "Return"]):
        if not x11.windows_named("Exit"):
            open_confirmation(desktop, program)
        desktop.key(*answer)
        expect_answered_no(desktop, program, " ".join(answer))
    # Where the box was, the canvas shows its colour again.
    expect_canvas_only(desktop, canvas_colour, "after-no")

    # --- keys other than Esc --- each gets half a second to open a window or
    # end the program. Esc then opens the quit confirmation, which shows that
    # the canvas still had the focus and so got the key before it. A letter,
    # q for quit, the box's mnemonics, the keys that press buttons, and keys
    # that type no character.
    for key in ("a", "q", "y", "n", "space", "Return", "KP_Enter", "Tab", "F1"):
        desktop.key(key)
        happened = wait_until(lambda: not program.running() or x11.window_names() != ["Form1"], 0.5)
        assert not happened, f'"{key}" on the canvas should open nothing; windows open: {x11.window_names()}, ' \
                             f"the program {program.state()}"
        open_confirmation(desktop, program, f' after "{key}"')
        desktop.key("n")
        expect_answered_no(desktop, program, "n")
    expect_canvas_only(desktop, canvas_colour, "after-other-keys")

    # --- Yes --- Return presses the default button, which ends the program
    # at once.
    open_confirmation(desktop, program)
    desktop.screenshot("before-yes")
    desktop.key("Return")
    status = program.wait_exit(1)
    assert status == 0, f"Yes should end the program at once with status 0, but it {program.state()}"
