"""The program as assistive technology meets it, on Xvfb with openbox: read
through the accessibility bus (AT-SPI) with pyatspi, as a screen reader
reads it. Every control of the "Pattern Maker" that takes the focus is
announced by the caption a sighted user reads beside it, with its role and
the value it shows; where captions read alike, the description names the
group. The canvas is a canvas. What the user types and moves is what the
bus reads.
"""

import pytest

from harness import accessibility, matrix
from harness.program import START_TIMEOUT
from harness.waits import wait_until
from harness.x11 import wait_window

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

# The dialog's controls that take the focus, in the order of the design:
# role, name (the caption beside it), description (its group) and what it
# shows (a slider's value, a box's text, whether an option is selected).
PATTERN_MAKER = [
    ("radio button", "Sine", "X Functions", "selected"),
    ("radio button", "Cosine", "X Functions", ""),
    ("radio button", "Tangent", "X Functions", ""),
    ("radio button", "Sine", "Y Functions", "selected"),
    ("radio button", "Cosine", "Y Functions", ""),
    ("radio button", "Tangent", "Y Functions", ""),
    ("radio button", "Points", "Type", "selected"),
    ("radio button", "Lines", "Type", ""),
    ("radio button", "Circles", "Type", ""),
    ("slider", "Drawing Width", "", "1"),
    ("text", "Pi", "", "3.14156"),
    ("slider", "Red", "", "255"),
    ("slider", "Green", "", "0"),
    ("slider", "Blue", "", "0"),
    ("text", "Radius from center", "Values", "1000"),
    ("text", "Circle Radius", "Values", "1000"),
    ("text", "Frequency", "Increments", ".1"),
    ("text", "Radius from Center", "Increments", ".01"),
    ("check box", "Line Type is bound", "", ""),
    ("push button", "Ready!", "", ""),
]


def shown(node):
    """What a control shows, as PATTERN_MAKER writes it."""
    if node.value is not None:
        return f"{node.value:g}"
    if node.role == "text":
        return node.text
    return "selected" if "checked" in node.states else ""


def announced(nodes):
    return [(node.role, node.name, node.description, shown(node)) for node in nodes]


def focused(window):
    found = [node for node in window.walk() if "focused" in node.states]
    return found[0] if found else None


def test_pattern_maker_as_a_screen_reader_reads_it(desktop, quorlith):
    accessibility.start(desktop)
    program = quorlith(env=accessibility.PROGRAM_ENV)
    wait_window(desktop.x11, "Pattern Maker", START_TIMEOUT)
    dialog = accessibility.wait_window(desktop, program, "Pattern Maker", "frame")
    desktop.screenshot("dialog")

    # --- every control that takes the focus ---
    controls = dialog.focusable()
    for node in controls:
        print(node)
    unnamed = [str(node) for node in controls if not node.name.strip()]
    assert not unnamed, f"controls of the dialog that take the focus but have no name: {unnamed}"
    seen = announced(controls)
    wrong = [f"{s} where {e} was expected" for s, e in zip(seen, PATTERN_MAKER) if s != e]
    assert seen == PATTERN_MAKER, \
        "the dialog's controls, as (role, name, description, shown), differ: " + \
        ("; ".join(wrong) if wrong else f"{len(seen)} controls instead of {len(PATTERN_MAKER)}: {seen}")
    # Each name is a caption the dialog shows: a label's text, or for the
    # colour sliders a word of "Red  Green  Blue"; option buttons, the check
    # box and "Ready!" carry their own.
    labels = dialog.texts()
    words = [word for label in labels for word in label.split()]
    for role, name, _, _ in PATTERN_MAKER:
        if role in ("text", "slider"):
            assert name in labels or name in words, \
                f'the {role} "{name}" is not named by a caption the dialog shows ({labels})'
    # "Ready!" has the focus when the dialog opens.
    assert str(focused(dialog)) == str(dialog.find("push button", "Ready!")[0]), \
        f'"Ready!" should have the focus when the dialog opens, not {focused(dialog)}'
    menus = [(item.name, [entry.name for entry in item.find("menu item") if entry is not item])
             for item in dialog.find("menu bar")[0].children]
    assert menus == [("File", ["Exit"]), ("Help", ["About"])], f"the dialog's menus read {menus}"

    # --- the canvas ---
    windows = accessibility.read(desktop, program)
    canvases = [window for window in windows if window.role == "canvas"]
    assert [c.name for c in canvases] == ["Pattern"], \
        f'the canvas should be one canvas named "Pattern"; the windows are {[str(w) for w in windows]}'
    assert "Esc" in canvases[0].description, \
        f"the canvas's description should say how to quit: {canvases[0].description!r}"

    # --- what the user does is what is read --- three Tabs reach "Radius
    # from center" (each option group is one stop); typing replaces its
    # selected text. Two Tabs more: the drawing width, End for its largest.
    desktop.key("Tab", "Tab", "Tab")
    assert wait_until(lambda: str(focused(accessibility.wait_window(desktop, program, "Pattern Maker")))
                      == "text 'Radius from center' description 'Values' text '1000'", 5), \
        f'three Tabs should put the focus on "Radius from center", not on ' \
        f'{focused(accessibility.wait_window(desktop, program, "Pattern Maker"))}'
    desktop.type("2000")
    desktop.key("Tab", "Tab", "End")

    def after_typing():
        window = accessibility.wait_window(desktop, program, "Pattern Maker")
        return announced([focused(window)] + window.find("text", "Radius from center"))

    expected = [("slider", "Drawing Width", "", "10"), ("text", "Radius from center", "Values", "2000")]
    assert wait_until(lambda: after_typing() == expected, 5), \
        f"after typing 2000 and moving the drawing width to its end, the bus reads {after_typing()}, not {expected}"
    desktop.screenshot("typed")
    assert program.running(), f"after the dialog was read, the program {program.state()}"


def test_splash_is_named_as_its_picture_reads(desktop, quorlith):
    # The splash has no title bar: a screen reader that meets it reads the
    # name it is given, which says what the picture shows, the program's
    # title and its version.
    accessibility.start(desktop)
    program = quorlith(env=accessibility.PROGRAM_ENV)
    # The splash is the first window that shows: the canvas and the dialog
    # show only once its three seconds are over.
    first = wait_until(lambda: next((w for w in accessibility.read(desktop, program) if "showing" in w.states), None),
                       START_TIMEOUT, interval=0.1)
    assert first, f"no window of the program showed on the accessibility bus; the program {program.state()}"
    assert (first.role, first.name) == ("dialog", "Quorlith 1.0"), \
        f"the first window a screen reader meets is {first}, not the splash, a dialog named \"Quorlith 1.0\""
