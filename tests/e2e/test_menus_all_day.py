"""The menus as a user uses them all day, natively on each Wayland
compositor, while a run draws under the dialog on a busy machine.

Round after round, by real input: a click opens File, the pointer passes
over its item and a click on an empty spot of the dialog closes it; a click
opens Help, the pointer moves onto its item and Esc closes it; every
ABOUT_EVERY rounds Help > About opens the About box and Esc closes it. The
compositor, the program and two busy processes share two processors, as on
CI's machine. The program must live through every round: a menu that hides
while the compositor answers the frame callback Qt asked for on its surface
is where Qt 6.4.2's Wayland client destroyed that callback twice
(`wl_proxy_unref: Assertion 'proxy->refcount > 0' failed`).

Dying takes the compositor's answer and the hide to meet within
microseconds, about once in 2,000 rounds on weston and mutter; the moment
that allows it
is in every program's protocol log (WAYLAND_DEBUG, which the desktops set):
a surface destroyed while a frame callback it asked for has no answer yet.
The test checks both: the program lives, and that moment never comes.

The rounds are bounded (ROUNDS, a minute or two on each compositor); each
wait has its own limit and says what it waited for.
"""

import os
import random
import re
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

import programs

from harness import matrix
from harness.processes import stop_process
from harness.program import CANVAS_CLICK, wait_dialog_over_canvas
from harness.screen import Rect
from harness.waits import wait_until
from test_desktops import BETWEEN_PANELS, box_showing, dialog_area, find_menu_bar

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

ROUNDS = 75
ABOUT_EVERY = 25
# Pixels of the part of the dialog under its menu bar that must change for a
# menu to count as open, and that may still differ from the dialog as it was
# for the menu to count as closed (a control's hover state).
MENU_SHOWS, CLOSED_WITHIN = 300, 60
# Pixels from a menu's title down to the middle of its one item.
ITEM_BELOW_TITLE = 22
# The longest pause, in seconds, between the pointer's arrival on an item and
# what closes the menu: about two frames at 60 Hz.
MOST_PAUSE = 0.035
# The processors the test's desktop, the program and the busy processes share.
PROCESSORS = 2


def hold_to(pid, processors):
    """Every thread of the process, and every thread they start from now on,
    runs on the processors given."""
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            os.sched_setaffinity(int(task.name), processors)
        except (ProcessLookupError, FileNotFoundError):
            pass


class BusyMachine:
    """Two processes that keep a processor busy each, beside the program."""

    def __init__(self, processors):
        self.processes = [subprocess.Popen([sys.executable, "-c", "while True: pass"], start_new_session=True,
                                           preexec_fn=lambda: os.sched_setaffinity(0, processors))
                          for _ in range(2)]

    def stop(self):
        for process in self.processes:
            stop_process(process)


def green_blue(desktop, rect):
    """The green and blue of the rectangle's pixels: the run draws in red
    alone, so where it shows it changes nothing here."""
    image = desktop.capture((rect.x, rect.y, rect.right, rect.bottom))
    return np.asarray(image.convert("RGB"), dtype=np.int16)[..., 1:]


def differs(a, b):
    return int(np.any(a != b, axis=2).sum())


def empty_spot(shot, face, area, top):
    """A point of the dialog whose 40 x 40 pixels around it show nothing but
    its face colour, below the menu bar's row top: a click there hits no
    control."""
    mask, _, _ = shot.matches(face, 4)
    for y in range(area.bottom - 30, top + 20, -10):
        for x in range(area.x + 30, area.right - 30, 10):
            if mask[y - 20:y + 20, x - 20:x + 20].all():
                return x, y
    return None


def test_menus_all_day(desktop, quorlith):
    processors = set(sorted(os.sched_getaffinity(0))[-PROCESSORS:])
    for process in desktop.processes:
        hold_to(process.pid, processors)
    busy = BusyMachine(processors)
    try:
        run_rounds(desktop, quorlith, processors)
    finally:
        busy.stop()


def run_rounds(desktop, quorlith, processors):
    program = quorlith()
    hold_to(program.pid, processors)
    _, face = wait_dialog_over_canvas(desktop, program)
    # Ready! draws the design's pattern; a click on the canvas brings the
    # dialog back over it, and the run goes on drawing underneath.
    desktop.key("space")
    assert wait_until(lambda: box_showing(desktop, face, "run") < 1000, 10, interval=0.2), \
        f'"Ready!" should hide the dialog; the program {program.state()}'
    desktop.click(*CANVAS_CLICK)
    assert wait_until(lambda: box_showing(desktop, face, "dialog-back") >= 50000, 10, interval=0.2), \
        f"a click on the canvas should bring the dialog back; the program {program.state()} " \
        f"({desktop.screenshot('no-dialog-back').path})"
    desktop.settle(quiet=0.5, changed=200, channels=(1, 2))
    shot = desktop.screenshot("dialog-over-run")
    area = dialog_area(shot, face)
    bar = find_menu_bar(shot, area)
    assert bar, f"no menu bar with two titles in the dialog at {area} ({shot.path})"
    (file_left, file_right), (help_left, help_right) = bar[0]
    text_top, text_bottom = bar[1]
    title_y = (text_top + text_bottom) // 2
    file_at, help_at = ((file_left + file_right) // 2, title_y), ((help_left + help_right) // 2, title_y)
    spot = empty_spot(shot, face, area, text_bottom)
    assert spot, f"no empty spot in the dialog at {area} ({shot.path})"
    under_bar = Rect(area.x, text_bottom + 3, area.w, area.bottom - text_bottom - 3)
    print(f"dialog {area}; File at {file_at}, Help at {help_at}, an empty spot at {spot}")

    # The dialog as it shows with the pointer at each place it clicks, and
    # the menus closed.
    help_item = (help_at[0], help_at[1] + ITEM_BELOW_TITLE)
    closed = {}
    for place in (file_at, help_at, help_item, spot):
        desktop.click(*place) if place == spot else desktop.move_pointer(*place)
        desktop.settle(quiet=0.3, changed=20, channels=(1, 2))
        closed[place] = green_blue(desktop, under_bar)
    # The pointer is at the empty spot now.
    at_spot = green_blue(desktop, Rect(0, 0, shot.width, shot.height))

    def alive(what):
        assert program.running(), \
            f"the program died as {what}, in round {round_number} of {ROUNDS}: it {program.state()}; " \
            f"its protocol log ends: {tail(program.log)}"

    def wait_menu(at, opened, what):
        seen = []

        def state():
            seen[:] = [differs(green_blue(desktop, under_bar), closed[at])]
            return seen[0] >= MENU_SHOWS if opened else seen[0] <= CLOSED_WITHIN
        ok = wait_until(state, 5, interval=0.01)
        alive(what)
        assert ok, f"{what}: the menu should {'show' if opened else 'close'}, but {seen[0]} pixels under the " \
                   f"menu bar differ from the dialog with the menus closed, in round {round_number} " \
                   f"({desktop.screenshot('menu-not-' + ('open' if opened else 'closed')).path})"

    def click(x, y):
        desktop.gesture(("move", x, y), ("click",))

    # The moments between a hand's last motion over an item and the key or
    # click that closes its menu, drawn from a fixed sequence so that every
    # run tries the same: the item's highlight is a new frame of the menu,
    # whose answer from the compositor may come as the menu hides.
    pauses = random.Random(34)
    started = time.monotonic()
    for round_number in range(1, ROUNDS + 1):
        click(*file_at)
        wait_menu(file_at, True, "File opened")
        desktop.gesture(("move", file_at[0], file_at[1] + ITEM_BELOW_TITLE),
                        ("sleep", pauses.uniform(0, MOST_PAUSE)), ("move", *spot), ("click",))
        wait_menu(spot, False, "File closed by a click elsewhere")
        click(*help_at)
        wait_menu(help_at, True, "Help opened")
        if round_number % ABOUT_EVERY == 0:
            open_and_close_about(desktop, program, help_at, spot, at_spot, alive)
            continue
        desktop.gesture(("move", *help_item), ("sleep", pauses.uniform(0, MOST_PAUSE)), ("key", "Escape"))
        wait_menu(help_item, False, "Help closed by Esc")
    elapsed = time.monotonic() - started
    print(f"{ROUNDS} rounds in {elapsed:.0f} s")
    alive("the rounds ended")
    # Where the toolkit has the race, no window gave up its surface while
    # the compositor had still to answer a frame callback of it, unless the
    # program had waited for the answer as long as it waits at most: the
    # moment the crash needs never came. (Later toolkits guard the callback,
    # and the program leaves the moment to them.)
    destroyed, unanswered = program.surface_ends()
    early = [(line, age) for line, age in unanswered if age is None or age < FRAME_ANSWER_LIMIT_MS]
    qt = qt_version(program.binary)
    print(f"Qt {qt}: surfaces destroyed: {destroyed}, with a frame callback unanswered: {len(early)} "
          f"(and {len(unanswered) - len(early)} after the compositor had not answered for "
          f"{FRAME_ANSWER_LIMIT_MS} ms)")
    assert destroyed >= ROUNDS, f"the protocol log shows {destroyed} surfaces destroyed in {ROUNDS} rounds"
    assert qt >= QT_GUARDING_FRAME_CALLBACKS or not early, \
        f"{len(early)} of the {destroyed} surfaces destroyed had a frame callback the compositor had not " \
        f"answered yet, asked for less than {FRAME_ANSWER_LIMIT_MS} ms before, the moment in which the " \
        f"toolkit's Wayland client may destroy that callback twice; the first: {early[:3]} (in {program.log})"


def open_and_close_about(desktop, program, help_at, spot, reference, alive):
    """Help is open: a click on About, its one item, opens the About box, and
    Esc closes it. Returns once the screen shows the dialog as in reference
    (the pointer on the empty spot, the menus closed, the dialog active):
    weston hands the keyboard back only when its animation of the closing
    box has ended."""
    before = desktop.screenshot("help-open")
    desktop.gesture(("move", help_at[0], help_at[1] + ITEM_BELOW_TITLE), ("click",))
    after = []

    def about_shows():
        # Between the panels, where a clock may change meanwhile.
        shot = desktop.screenshot("about")
        changed = shot.diff_bbox(before, 0, BETWEEN_PANELS)
        after[:] = [shot]
        return changed if changed and changed.w >= 300 and changed.h >= 200 else None

    about = wait_until(about_shows, 5, interval=0.1)
    alive("About opened")
    assert about, f"Help > About showed no About box ({after[0].path})"
    desktop.key("Escape")
    desktop.gesture(("move", *spot))
    under_about = reference[about.y:about.bottom, about.x:about.right]
    ok = wait_until(lambda: differs(green_blue(desktop, about), under_about) <= 20 or not program.running(), 5)
    alive("About closed")
    assert ok, f"Esc should close the About box and show the dialog active again as before " \
               f"({desktop.screenshot('about-not-closed').path})"


# How long the program waits at most for the compositor's answer to a hiding
# window's last frame (frameAnswerLimitMs in desktop/wayland/lastframe.h).
FRAME_ANSWER_LIMIT_MS = 500
# The first Qt whose Wayland client guards a window's frame callback with a
# lock (6.4.3, and 6.5.0 on).
QT_GUARDING_FRAME_CALLBACKS = (6, 4, 3)


def qt_version(binary):
    """The version of the Qt the program loads: the file the dynamic loader
    finds for libQt6Core.so.6 is named after it."""
    found = subprocess.run(programs.command(["ldd", binary]), capture_output=True, text=True, timeout=30).stdout
    match = re.search(r"libQt6Core\.so\.6 => (\S+)", found)
    assert match, f"ldd finds no libQt6Core.so.6 for {binary}: {found}"
    version = re.search(r"\.so\.(\d+)\.(\d+)\.(\d+)$", os.path.realpath(match.group(1)))
    assert version, f"{os.path.realpath(match.group(1))} is not named after its version"
    return tuple(int(part) for part in version.groups())


def tail(log, lines=6):
    text = Path(log).read_text(errors="replace").strip().splitlines()
    return " / ".join(text[-lines:])
