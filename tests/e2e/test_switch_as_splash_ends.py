"""The user goes to another program as the splash ends, before the program
has heard that the keyboard left it: its canvas and Pattern Maker still
leave the keyboard where the user is, and the Pattern Maker opens.

The toolkit holds back the news that the keyboard left for a moment (on
X11, 100 ms). A busy machine stretches that moment: the test holds the
program (SIGSTOP) while its splash shows, the user clicks into another
program (the key probe) and types there, and the program goes on
(SIGCONT) once the splash's three seconds are over, so that it ends the
splash before it handles the news.
"""

import os
import signal
import time
from pathlib import Path

import pytest

from harness import matrix
from harness.matrix import QUIET_WINDOWS_BELOW_FOCUS
from harness.program import come_back_to_dialog, splash_beside_key_probe, wait_quiet_dialog_over_canvas
from harness.waits import wait_until

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

# How long the splash shows, by the program's own clock, which starts
# before the splash is on the screen.
SPLASH_SECONDS = 3.0


def stopped(pid):
    """True once the process is stopped (state T in /proc)."""
    return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "T"


def test_switch_as_the_splash_ends(desktop, quorlith, keyprobe):
    probe, program, shown_at, point = splash_beside_key_probe(desktop, quorlith, keyprobe)
    os.kill(program.pid, signal.SIGSTOP)
    try:
        assert wait_until(lambda: stopped(program.pid), 5, interval=0.05), "the program did not stop"
        assert time.monotonic() < shown_at + SPLASH_SECONDS, \
            "the splash's three seconds were over before the program was held: this test needs it held within them"
        # The user goes to the other program and types there; the window
        # manager moves the keyboard while the program is held.
        desktop.click(*point)
        desktop.type("a")
        assert wait_until(lambda: probe.typed() == "a", 5, interval=0.1), \
            f"a click into the key probe at {point} and a key should reach it, but it has {probe.lines()} " \
            f"({desktop.screenshot('probe-without-key').path})"
        # The splash's time is over by the program's clock.
        wait_until(lambda: time.monotonic() >= shown_at + SPLASH_SECONDS + 0.2, SPLASH_SECONDS + 1, interval=0.05)
    finally:
        os.kill(program.pid, signal.SIGCONT)

    # The program goes on: the splash ends at once, and the canvas and the
    # dialog show without taking the keyboard from the other program.
    wait_quiet_dialog_over_canvas(desktop, program)
    desktop.type("b")
    assert wait_until(lambda: probe.typed() == "ab", 5, interval=0.1), \
        f"a key typed after the splash should still reach the other program the user went to, but it has " \
        f"{probe.lines()}; {desktop.x11.focus()} ({desktop.screenshot('keyboard-taken').path})"
    assert program.running(), f"the program {program.state()}"
    # Where the other program may cover the dialog, the user comes back to
    # the canvas and finds it there.
    if desktop.has(QUIET_WINDOWS_BELOW_FOCUS):
        come_back_to_dialog(desktop, program)
