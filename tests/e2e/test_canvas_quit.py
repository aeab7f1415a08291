"""Keys on the canvas, on Xvfb with openbox: Esc asks "Sure you wanna
quit?" in a modal box titled "Exit" (read as texts from the accessibility
bus, as a screen reader reads them); No keeps the program running, Yes (the
default button) ends it at once with status 0. No other key opens anything
or ends the program.

The canvas gets the keys as a user's would reach it: the dialog that opens
by itself is closed with Alt+F4, after which the canvas has the keyboard.
"""


import pytest

from harness import accessibility, matrix
from harness.program import CLEAR_CHANGE, START_TIMEOUT, change_span, start_to_canvas, type_radius_and_growth
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH
from harness.waits import wait_until
from harness.x11 import wait_no_window, wait_window

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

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


# A pattern of points that keeps changing the screen for a long while: a
# circle 3000 twips (200 pixels) around the centre, clear of the quit
# confirmation there, widening by a ten-thousandth of a twip a step.
GROWING_RADIUS, GROWING_BY = "3000", "0.0001"
CLEAR_GROWTH = CLEAR_CHANGE


def test_run_stands_still_under_the_quit_box(desktop, quorlith):
    """Esc on the canvas while a pattern draws: while the quit confirmation
    waits for an answer the pattern does not grow, and after No it goes on.
    Standing still is measured against the pattern's own speed: first the
    span of time over which it clearly grows without the box, then the same
    span with the box open, over which nothing outside the box may change."""
    x11 = desktop.x11
    accessibility.start(desktop)
    program = quorlith(env=accessibility.PROGRAM_ENV)
    wait_window(x11, "Pattern Maker", START_TIMEOUT)
    type_radius_and_growth(desktop, GROWING_RADIUS, GROWING_BY)
    desktop.key("space")
    wait_no_window(x11, "Pattern Maker", 5)
    assert wait_until(lambda: len(desktop.screenshot("running").lit()[0]) >= 100, 5), \
        f"the pattern does not show; the program {program.state()}"

    span, free = change_span(desktop, "growing")

    box = open_confirmation(desktop, program, " while the pattern draws")
    area = x11.outer_area(box)
    # The box painted on the screen: everything before it is there too.
    assert wait_until(lambda: desktop.screenshot("box").bbox_unlike((0, 0, 0), 0, area) is not None, 5), \
        "the quit confirmation does not show on the screen"
    # The box is the question, as a screen reader reads it.
    alert = accessibility.wait_window(desktop, program, "Exit", "alert")
    assert alert.texts() == ["Sure you wanna quit?"], \
        f'the box titled "Exit" should say "Sure you wanna quit?", but it says {alert.texts()}'
    held = desktop.shots_apart("with-box", span)
    grown = free[1].diff_outside(free[0], [area])
    frozen = held[1].diff_outside(held[0], [area])
    print(f"in {span} s the pattern changed {grown} pixels outside {area} without the box, {frozen} with it")
    assert grown >= CLEAR_GROWTH, \
        f"the pattern should grow clearly without the box, but in {span} s it changed {grown} pixels " \
        f"({free[0].path}, {free[1].path})"
    assert frozen == 0, \
        f"the pattern should not grow while the quit confirmation is open, but in {span} s {frozen} pixels outside " \
        f"the box changed, against {grown} in as long without it ({held[0].path}, {held[1].path})"

    desktop.key("n")
    expect_answered_no(desktop, program, "n")
    after = desktop.shots_apart("after-no", span)
    going = after[1].diff_outside(after[0], [area])
    assert going >= CLEAR_GROWTH, \
        f"after No the pattern should go on growing, but in {span} s it changed {going} pixels " \
        f"({after[0].path}, {after[1].path})"
