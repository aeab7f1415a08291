"""The About box, opened with Help > About in the "Pattern Maker" dialog, on
Xvfb with openbox: a window titled "About Quorlith", 5730 x 3585 twips zoomed
as the dialog is, at 2340, 1935 twips on the screen, out of the taskbar;
Esc, Return and its OK button close it; a second Help > About brings the
same box forward. Its "System Info..." button starts the
system-information program found on the PATH (hardinfo, ...) with no
arguments, or, when there is none, says so in a box titled "Quorlith",
after which everything goes on. Its title, the program's name and its
version are read as texts from the accessibility bus, as a screen reader
reads them.
"""

import pytest

from harness import accessibility, matrix
from harness.program import START_TIMEOUT
from harness.screen import Rect
from harness.waits import wait_until
from harness.x11 import wait_active, wait_no_window, wait_window

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

# The About box's inside, in twips.
ABOUT_WIDTH, ABOUT_HEIGHT = 5730, 3585
# The dialog's design width in twips: its inside is this, zoomed.
DIALOG_DESIGN_WIDTH = 5490


class Dialog:
    """The program's dialog as it opens by itself: its window, its inside,
    the zoom of its design (pixels per twip) and the x of its menu titles."""

    def __init__(self, desktop, program):
        x11 = desktop.x11
        self.window = wait_window(x11, "Pattern Maker", START_TIMEOUT)
        self.inside = x11.geometry(self.window)
        self.scale = self.inside.w / DIALOG_DESIGN_WIDTH
        shot = desktop.screenshot("dialog")
        self.titles = shot.dark_runs(Rect(self.inside.x, self.inside.y, self.inside.w, 18))
        assert len(self.titles) == 2, f"the dialog's menu bar should show two titles, not {self.titles} ({shot.path})"


def about_by_keyboard(desktop, program):
    """Help > About with the keyboard: Alt alone moves the focus to the menu
    bar (the menus have no access keys), Right goes to Help, Down opens it,
    Return chooses About. The keys go to the dialog, which has the focus."""
    desktop.key("Alt_L")
    desktop.key("Right", "Down")
    assert wait_until(lambda: desktop.x11.open_menu(program.pid), 5), \
        f"Alt, Right, Down opened no menu; {desktop.x11.focus()}"
    desktop.key("Return")


def about_by_mouse(desktop, program, dialog):
    """Help > About with the mouse: a click on Help, then on its one item."""
    desktop.click(dialog.titles[1], dialog.inside.y + 9)
    menu = wait_until(lambda: desktop.x11.open_menu(program.pid), 5)
    assert menu, "a click on Help opened no menu"
    desktop.click(*map(int, desktop.x11.geometry(menu).centre))


def wait_about(desktop):
    about = wait_window(desktop.x11, "About Quorlith", 5)
    return about, desktop.x11.geometry(about)


def about_rect(inside, scale, left, top, width, height):
    """The screen rectangle of a rectangle of the About box's design (twips
    from its inside's corner)."""
    return Rect(int(inside.x + left * scale), int(inside.y + top * scale), int(width * scale), int(height * scale))


def about_point(inside, scale, *rect):
    r = about_rect(inside, scale, *rect)
    return r.x + r.w // 2, r.y + r.h // 2


def expect_about_closed(desktop, program, how):
    x11 = desktop.x11
    wait_no_window(x11, "About Quorlith", 5)
    assert program.running(), f"after the About box closed with {how}, the program {program.state()}"
    assert x11.window_names() == ["Form1", "Pattern Maker"], \
        f"windows after the About box closed with {how}: {x11.window_names()}"


def test_about_box(desktop, quorlith):
    x11 = desktop.x11
    # The program gets a PATH with no system-information program on it.
    empty = desktop.artifacts / "empty"
    empty.mkdir()
    accessibility.start(desktop)
    program = quorlith(path=empty, env=accessibility.PROGRAM_ENV)
    dialog = Dialog(desktop, program)

    # --- the box ---
    about_by_keyboard(desktop, program)
    about, inside = wait_about(desktop)
    assert x11.window_names() == ["About Quorlith", "Form1", "Pattern Maker"], \
        f"windows with the About box open: {x11.window_names()}"
    assert "_NET_WM_STATE_SKIP_TASKBAR" in x11.prop_items(about, "_NET_WM_STATE"), \
        "the About box should be kept out of the taskbar"
    # It belongs to the Pattern Maker it was opened from, which belongs to
    # the canvas: the window manager keeps it above both.
    assert x11.transient_for(about) == dialog.window, \
        f"the About box should belong to the Pattern Maker {dialog.window:#x}, not to {x11.transient_for(about)}"
    frame_top = x11.frame_extents(about)[2]
    assert frame_top >= 15, f"the About box should have a title bar, but its top frame is {frame_top} px"
    assert x11.has_icon(about, 32), "the About box should carry the 32 x 32 application icon"
    print(f"About box {about:#x}: inside {inside}; the dialog is {dialog.inside.w} px wide")
    # Its place is on the screen, not zoomed: 2340 / 15 = 156, 1935 / 15 = 129.
    assert (inside.x, inside.y) == (156, 129), f"the About box's inside should start at (156, 129), not {inside}"
    # Its size is the design's, zoomed as the dialog's, to within the
    # rounding of both (a pixel or two).
    for side, seen, design in (("width", inside.w, ABOUT_WIDTH), ("height", inside.h, ABOUT_HEIGHT)):
        expected = design * dialog.scale
        assert abs(seen - expected) <= 2, \
            f"About box {side}: expected about {expected:.1f} px ({design} twips zoomed as the dialog), saw {seen}"
    shot = desktop.screenshot("about")
    # The title, "Version 1.0.0" and the credit each show a line of dark
    # text in their place of the design (read the screenshot for the words).
    for name, rect in (("title", (1050, 240, 3885, 480)), ("version", (1050, 780, 3885, 225)),
                       ("credit", (1050, 1125, 3885, 330))):
        area = about_rect(inside, dialog.scale, *rect)
        _, _, rgb = shot.lit((255, 255, 255), 155, area)
        ink = int((rgb < 100).all(axis=1).sum())
        assert ink > 20, f"the About box's {name} label shows no text in {area} ({shot.path})"

    # The words on the box, as a screen reader reads them.
    box = accessibility.wait_window(desktop, program, "About Quorlith")
    texts = box.texts()
    buttons = [button.name for button in box.find("push button")]
    print(f"the About box reads: {box}; {texts}; buttons {buttons}")
    assert box.role == "dialog" and texts[:2] == ["Quorlith", "Version 1.0.0"], \
        f'the About box should read as the dialog "About Quorlith" starting with "Quorlith" and "Version 1.0.0", ' \
        f"but it reads as {box} with the texts {texts}"
    assert buttons == ["OK", "System Info..."], f"the About box's buttons read {buttons}"
    assert [str(image) for image in box.find("image")] == ["image 'Quorlith'"], \
        f"the About box's picture should read as the image \"Quorlith\": {[str(i) for i in box.find('image')]}"

    # --- Esc, Return and OK close it ---
    desktop.key("Escape")
    expect_about_closed(desktop, program, "Esc")
    about_by_mouse(desktop, program, dialog)
    wait_about(desktop)
    desktop.key("Return")
    expect_about_closed(desktop, program, "Return")

    # --- Help > About twice: one box ---
    about_by_keyboard(desktop, program)
    first, _ = wait_about(desktop)
    # The box belongs to the dialog and stays above it, over the dialog's
    # menu if the window manager centred the dialog: the user clicks an
    # empty corner of the dialog and asks again from the keyboard.
    desktop.click(dialog.inside.right - 8, dialog.inside.bottom - 8)
    assert wait_until(lambda: x11.active_window() == dialog.window, 2), \
        f"a click on the dialog should make it the active window, but {x11.focus()}"
    about_by_keyboard(desktop, program)
    about, inside = wait_about(desktop)
    boxes = x11.windows_named("About Quorlith")
    assert boxes == [first], f"Help > About twice should leave one About box, {first:#x}, but there are {boxes}"
    assert wait_until(lambda: x11.active_window() == about, 2), \
        f"the second Help > About should bring the About box forward, but {x11.focus()}"
    desktop.screenshot("about-twice")
    desktop.click(*about_point(inside, dialog.scale, 4245, 2625, 1260, 345))
    expect_about_closed(desktop, program, "OK")

    # --- System Info... with no system-information program ---
    about_by_keyboard(desktop, program)
    wait_about(desktop)
    desktop.key("alt+s")
    box = wait_until(lambda: x11.window_named("Quorlith"), 5)
    assert box, f'"System Info..." should say "System Information Is Unavailable At This Time" in a box titled ' \
                f'"Quorlith"; windows: {x11.window_names()}'
    assert x11.window_names() == ["About Quorlith", "Form1", "Pattern Maker", "Quorlith"], \
        f"windows with the message open: {x11.window_names()}"
    assert "_NET_WM_STATE_MODAL" in x11.prop_items(box, "_NET_WM_STATE"), "the message box should be modal"
    shot = desktop.screenshot("unavailable")
    print(f"message box {box:#x}: inside {x11.geometry(box)} ({shot.path})")
    # Its words, as a screen reader reads them.
    message = accessibility.wait_window(desktop, program, "Quorlith")
    buttons = [button.name for button in message.find("push button")]
    assert (message.role, message.texts(), buttons) == \
        ("alert", ["System Information Is Unavailable At This Time"], ["OK"]), \
        f"the message should read as an alert saying \"System Information Is Unavailable At This Time\" with the " \
        f"button OK, but it reads as {message} saying {message.texts()} with the buttons {buttons}"
    # OK is its only button and the default: Return presses it.
    desktop.key("Return")
    wait_no_window(x11, "Quorlith", 5)
    assert program.running(), f"after the message was answered, the program {program.state()}"
    assert x11.window_names() == ["About Quorlith", "Form1", "Pattern Maker"], \
        f"windows after the message: {x11.window_names()}"

    # --- the user installs a tool, as the message suggests, and asks again ---
    ran = desktop.artifacts / "hardinfo-ran"
    (empty / "hardinfo").write_text(f'#!/bin/sh\necho ran >"{ran}"\n')
    (empty / "hardinfo").chmod(0o755)
    about = wait_window(x11, "About Quorlith")
    wait_active(x11, about)
    desktop.key("alt+s")
    assert wait_until(lambda: ran.exists() and ran.stat().st_size > 0, 5), \
        f'"System Info..." pressed again after {empty / "hardinfo"} was installed should start it, but it did not ' \
        f"run; windows: {x11.window_names()} ({desktop.screenshot('installed-not-started').path})"
    assert not x11.window_named("Quorlith"), "with a tool installed, the message should not show again"


def test_about_starts_system_info(desktop, quorlith):
    """A stand-in named hardinfo (the first such program looked for) records
    that it ran and with how many arguments, using only the shell's own
    commands: its PATH has nothing else on it."""
    x11 = desktop.x11
    tools = desktop.artifacts / "tools"
    ran = desktop.artifacts / "hardinfo-ran"
    tools.mkdir()
    (tools / "hardinfo").write_text(f'#!/bin/sh\necho "$#" >"{ran}"\n')
    (tools / "hardinfo").chmod(0o755)
    program = quorlith(path=tools)
    dialog = Dialog(desktop, program)
    about_by_mouse(desktop, program, dialog)
    _, inside = wait_about(desktop)
    desktop.click(*about_point(inside, dialog.scale, 4260, 3075, 1245, 345))
    assert wait_until(lambda: ran.exists() and ran.stat().st_size > 0, 5), \
        f'"System Info..." should start {tools / "hardinfo"}, but it did not run'
    assert ran.read_text().strip() == "0", f"hardinfo was started with {ran.read_text().strip()} arguments, not 0"
    # No message: the windows stay as they were.
    expected = ["About Quorlith", "Form1", "Pattern Maker"]
    assert not wait_until(lambda: x11.window_names() != expected, 1), \
        f"after starting hardinfo the windows should stay as they were, but they are {x11.window_names()}"
    desktop.screenshot("sysinfo-started")
    assert program.running(), f'after "System Info..." started hardinfo, the program {program.state()}'
