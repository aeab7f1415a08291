"""The program's windows as assistive technology reads them: through the
accessibility bus (AT-SPI, Debian's at-spi2-core) with pyatspi, as Orca and
accessibility checkers do.

The desktop's session bus starts the accessibility bus and its registry on
the first request (start()); the program, started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (PROGRAM_ENV), then registers its
windows there. Each reading runs this file as a script in a process of its
own, in the desktop's environment: libatspi keeps the first accessibility
bus it finds for the life of its process, and a reading that hangs can be
stopped. The reading is one snapshot of the program's tree as JSON.

    from harness import accessibility
    accessibility.start(desktop)
    program = quorlith(env=accessibility.PROGRAM_ENV)
    dialog = accessibility.wait_window(desktop, program, "Pattern Maker")
    for node in dialog.focusable():
        print(node.role, node.name, node.value, node.text)
"""

import json
import subprocess
import sys
from pathlib import Path

# Also run as a script of its own (below), which finds the harness beside
# the tests.
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import harness  # noqa: E402,F401 (needs the path above; puts the list of programs on the path)
import programs  # noqa: E402
from harness.waits import wait_until  # noqa: E402

# What the program needs in its environment to speak on the bus without a
# screen reader having asked for it.
PROGRAM_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

# Debian's interpreter, which has pyatspi.
PYTHON = "/usr/bin/python3"


class Node:
    """One object of the tree: role (AT-SPI's name for it: "push button",
    "slider", "text", ...), name, description, states (a set: "focusable",
    "focused", "checked", "showing", ...), value (a slider's, else None),
    text (the text a text object holds, else None) and children."""

    def __init__(self, data, parent=None):
        self.role = data["role"]
        self.name = data["name"]
        self.description = data["description"]
        self.states = set(data["states"])
        self.value = data["value"]
        self.text = data["text"]
        self.parent = parent
        self.children = [Node(child, self) for child in data["children"]]

    def walk(self):
        """This node and everything under it, depth first in the tree's order."""
        yield self
        for child in self.children:
            yield from child.walk()

    def focusable(self):
        """The objects under this one that can take the focus and show."""
        return [node for node in self.walk() if {"focusable", "showing"} <= node.states]

    def find(self, role, name=None):
        """The objects under this one with the role (and the name)."""
        return [node for node in self.walk() if node.role == role and (name is None or node.name == name)]

    def texts(self):
        """The names of the labels under this one that show, in the tree's
        order."""
        return [node.name for node in self.walk() if node.role == "label" and "showing" in node.states]

    def __str__(self):
        parts = [self.role, repr(self.name)]
        if self.description:
            parts.append(f"description {self.description!r}")
        if self.value is not None:
            parts.append(f"value {self.value:g}")
        if self.text is not None:
            parts.append(f"text {self.text!r}")
        return " ".join(parts)


def start(desktop):
    """Starts the desktop's accessibility bus and registry (its session bus
    starts them on request), before the program starts."""
    # The session bus starts it, and says little when it is missing.
    programs.path("/usr/libexec/at-spi-bus-launcher")
    _run(desktop, "start")


def read(desktop, program):
    """The program's windows on the accessibility bus, as a list of Nodes
    (empty until the program has registered)."""
    return [Node(window) for window in _run(desktop, "read", str(program.pid))]


def wait_window(desktop, program, name, role=None, timeout=10):
    """The program's showing window with this name (and role), once the bus
    has it; fails the test when it does not within timeout seconds."""
    def showing():
        for window in read(desktop, program):
            if window.name == name and "showing" in window.states and role in (None, window.role):
                return window
        return None

    window = wait_until(showing, timeout, interval=0.2)
    if not window:
        seen = [f"{w} ({', '.join(sorted(w.states))})" for w in read(desktop, program)]
        assert False, f'no window named "{name}" shows on the accessibility bus within {timeout} s; ' \
                      f'the program has there: {seen or "nothing"}'
    return window


def _run(desktop, *args):
    result = subprocess.run(desktop.as_user([programs.path(PYTHON), __file__, *args]), env=desktop.env,
                            capture_output=True, text=True, timeout=30)
    assert result.returncode == 0, f"reading the accessibility bus failed: {result.stderr.strip()}"
    return json.loads(result.stdout) if result.stdout.strip() else None


# --- the reading, in a process of its own ----------------------------------------


def _node(accessible):
    import pyatspi

    try:
        value = accessible.queryValue().currentValue
    except NotImplementedError:
        value = None
    try:
        text = accessible.queryText().getText(0, -1)
    except NotImplementedError:
        text = None
    return {
        # pyatspi's own names for the roles: libatspi's names changed in
        # Debian 13 ("button" for a push button).
        "role": pyatspi.ROLE_NAMES.get(accessible.getRole(), accessible.getRoleName()),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": [pyatspi.stateToString(state) for state in accessible.getState().getStates()],
        "value": value,
        "text": text,
        "children": [_node(child) for child in accessible if child is not None],
    }


def _main(command, *args):
    import pyatspi

    registry = pyatspi.Registry.getDesktop(0)
    if command == "start":
        # Asking the registry for its applications starts the bus.
        registry.childCount
        return
    pid = int(args[0])
    windows = []
    for application in registry:
        if application is not None and application.get_process_id() == pid:
            windows = [_node(window) for window in application if window is not None]
    json.dump(windows, sys.stdout)


if __name__ == "__main__":
    _main(*sys.argv[1:])
