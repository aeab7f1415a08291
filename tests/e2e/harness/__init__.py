"""The end-to-end harness: the real program on real desktops, driven as a
user drives it.

    screen         screenshots and the questions asked of their pixels
    x11            what an X server says about its windows
    processes      helper processes: starting display numbers, stopping
    desktops       the desktops the tests run on, and how to use them
    matrix         which desktops there are, their policies, and which test
                   files run on each (the one list CMake, the tests' marks
                   and --desktop read)
    program        the program and its dialog, driven from the keyboard
    accessibility  the program's windows as assistive technology reads them
    waits          waiting for a condition, with a bound
"""

import sys
from pathlib import Path

# The list of programs the tests may start, shared with the other tests.
_PROGRAMS = str(Path(__file__).resolve().parents[2] / "programs")
if _PROGRAMS not in sys.path:
    sys.path.insert(0, _PROGRAMS)
