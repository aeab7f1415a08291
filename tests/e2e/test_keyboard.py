"""Who has the keyboard: the program takes it only in answer to the user's
own action in it, never from another program the user went to.

The user starts the program, and while its splash shows, clicks into
another program (a blue window of the tests' own, the key probe) and types
there. When the splash ends, the canvas and the Pattern Maker show, and the
keyboard is still in the other program: what the user types next reaches it.
"""

import re

import pytest

from harness import matrix
from harness.matrix import FULL_SCREEN_TAKES_KEYBOARD, NEW_WINDOWS_TAKE_KEYBOARD, QUIET_WINDOWS_BELOW_FOCUS
from harness.program import (START_TIMEOUT, come_back_to_dialog, splash_beside_key_probe,
                             wait_quiet_dialog_over_canvas)
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, face_colour
from harness.waits import wait_until

# Requests and events in the program's protocol log (WAYLAND_DEBUG): the
# client library writes an object as interface@id, and from libwayland 1.23
# on (Debian 13) as interface#id.
KEYBOARD_LEAVE = re.compile(r"\bwl_keyboard[@#]\d+\.leave\(")
ACTIVATE = re.compile(r"\bxdg_activation_v1[@#]\d+\.activate\(")

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)


def test_splash_leaves_another_program_its_keyboard(desktop, quorlith, keyprobe):
    probe, program, _, point = splash_beside_key_probe(desktop, quorlith, keyprobe)

    # The user goes to the other program and types there.
    desktop.click(*point)
    desktop.type("a")
    assert wait_until(lambda: probe.typed() == "a", 5, interval=0.1), \
        f"a click into the key probe at {point} and a key should reach it, but it has {probe.lines()} " \
        f"({desktop.screenshot('probe-without-key').path})"
    # The splash was still on (the probe may now cover it): no canvas yet.
    shot = desktop.screenshot("probe-has-keyboard")
    face, _ = face_colour(shot)
    assert face is None or shot.count(face, 0) < SCREEN_WIDTH * SCREEN_HEIGHT // 3, \
        f"the splash ended before the user had gone to the other program ({shot.path}): this test needs the " \
        f"splash on for the click and the key (about a second of its three)"

    # The splash ends; the canvas and the dialog show, and leave the
    # keyboard where the user is.
    wait_quiet_dialog_over_canvas(desktop, program)
    # Where the compositor gives every new window the keyboard, whoever asks
    # (its policy), the program must not ask for it.
    if desktop.has(NEW_WINDOWS_TAKE_KEYBOARD):
        expect_no_activation_asked(desktop, program)
        confirm_new_windows_take_keyboard(desktop, probe, keyprobe)
        return
    # Where the compositor gives a window that goes full screen the keyboard
    # (its policy), the canvas takes it: the program must not ask for it.
    if desktop.has(FULL_SCREEN_TAKES_KEYBOARD):
        expect_no_activation_asked(desktop, program)
        confirm_full_screen_takes_keyboard(desktop, probe, keyprobe)
        return
    desktop.type("b")
    focus = f"; {desktop.x11.focus()}" if desktop.x11 else ""
    assert wait_until(lambda: probe.typed() == "ab", 5, interval=0.1), \
        f"after the splash, a key typed should still reach the other program the user went to, but it has " \
        f"{probe.lines()}{focus} ({desktop.screenshot('keyboard-taken').path})"
    assert program.running(), f"the program {program.state()}"
    # Where the other program may cover the dialog, the user comes back to
    # the canvas and finds it there.
    if desktop.has(QUIET_WINDOWS_BELOW_FOCUS):
        come_back_to_dialog(desktop, program)


def expect_no_activation_asked(desktop, program):
    """The program asked for no activation once the keyboard had left it:
    on Wayland none in its protocol log; on X11 the canvas, the first window
    to map after the user left, maps as a window that wants no focus (a
    user time of 0: EWMH's word for it), which the window manager overrules
    by its own rule. The dialog may follow as any window of a program that
    has the keyboard: by then the window manager gave it the canvas."""
    if desktop.x11:
        x11 = desktop.x11
        canvas = x11.window_named("Form1")
        assert canvas, f'no X11 window named "Form1"; windows: {x11.window_names()}'
        time = x11.prop(canvas, "_NET_WM_USER_TIME")
        assert time == "0", f'the canvas should map with a user time of 0, but it has "{time}"'
        return
    log = program.log.read_text(errors="replace").splitlines()
    left = next((i for i, line in enumerate(log) if KEYBOARD_LEAVE.search(line)), None)
    assert left is not None, f"the program's protocol log shows no keyboard leaving it ({program.log})"
    asked = [line.strip() for line in log[left:] if ACTIVATE.search(line)]
    assert not asked, f"after the user went to another program, the program asked for activation: {asked[:3]} " \
                      f"({program.log})"


def confirm_new_windows_take_keyboard(desktop, probe, keyprobe):
    """The desktop has the policy its row in the matrix gives it, which
    excuses the program: the probe lost the keyboard to the program's new
    windows, and another program's new window takes it from them too. A
    failure here is a fault of the matrix, not of the program."""
    policy = f'the matrix says {desktop.name} has the policy "{NEW_WINDOWS_TAKE_KEYBOARD}"'
    assert probe.lines()[-1] == "focus out", \
        f"{policy}, but the key probe kept the keyboard when the program's windows came: {probe.lines()}"
    other = keyprobe()
    assert wait_until(lambda: "focus in" in other.lines(), START_TIMEOUT, interval=0.1), \
        f"{policy}, but a second key probe did not get the keyboard: it has {other.lines()} " \
        f"({desktop.screenshot('second-probe').path})"


def confirm_full_screen_takes_keyboard(desktop, probe, keyprobe):
    """The desktop has the policy its row in the matrix gives it, which
    excuses the program: the probe lost the keyboard as the canvas went full
    screen, and another program's window that goes full screen takes it
    from the program too. A failure here is a fault of the matrix, not of
    the program."""
    policy = f'the matrix says {desktop.name} has the policy "{FULL_SCREEN_TAKES_KEYBOARD}"'
    assert probe.lines()[-1] == "focus out", \
        f"{policy}, but the key probe kept the keyboard when the canvas went full screen: {probe.lines()}"
    other = keyprobe(full_screen=True)
    assert wait_until(lambda: "focus in" in other.lines(), START_TIMEOUT, interval=0.1), \
        f"{policy}, but a second key probe that went full screen did not get the keyboard: it has " \
        f"{other.lines()} ({desktop.screenshot('second-probe').path})"
