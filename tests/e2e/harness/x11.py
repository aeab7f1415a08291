"""What an X server says about its windows (xprop, xwininfo, xdotool), and
waits for the windows a test expects."""

import re
import subprocess
import threading
import time

import programs

from harness.processes import stop_process
from harness.screen import Rect
from harness.waits import wait_until


class X11:
    """Asks an X server about its windows with xprop, xwininfo and xdotool."""

    def __init__(self, display, env, as_user=list):
        """as_user makes a command line one that runs as the user the X
        server lets in (the desktop's)."""
        self.display = display
        self.env = dict(env, DISPLAY=display)
        self.as_user = as_user

    def run(self, *args, timeout=10):
        result = subprocess.run(self.as_user(programs.command(args)), env=self.env, capture_output=True, text=True,
                                timeout=timeout)
        return result.stdout if result.returncode == 0 else ""

    def root_windows(self, name):
        """The windows the root window's property name lists, in its order."""
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.run("xprop", "-root", name))]

    def client_list(self):
        return self.root_windows("_NET_CLIENT_LIST")

    def stacking(self):
        """The managed windows from the bottom of the stack to its top."""
        return self.root_windows("_NET_CLIENT_LIST_STACKING")

    def name(self, window):
        """The window's name as xdotool reads it (_NET_WM_NAME or WM_NAME)."""
        return self.run("xdotool", "getwindowname", str(window)).rstrip("\n")

    def window_names(self):
        """The names of the windows the window manager manages, sorted."""
        return sorted(self.name(w) or f"(window {w:#x} without a name)" for w in self.client_list())

    def windows_named(self, name):
        """The visible client windows named exactly name: those the window
        manager has put WM_STATE on (ICCCM), not a frame that bears the
        same title (mutter 48 draws frames in an X client of its own)."""
        pattern = "^" + re.escape(name) + "$"
        ids = self.run("xdotool", "search", "--onlyvisible", "--name", pattern).split()
        return [int(w) for w in ids
                if self.name(w) == name and "window state:" in self.run("xprop", "-id", w, "WM_STATE")]

    def window_named(self, name):
        found = self.windows_named(name)
        return found[0] if found else None

    def geometry(self, window):
        """The window's inside (its client area) on the screen."""
        args = ["xwininfo", "-root"] if window == "root" else ["xwininfo", "-id", str(window)]
        text = self.run(*args)
        values = {}
        for key, pattern in (("x", r"Absolute upper-left X:\s*(-?\d+)"), ("y", r"Absolute upper-left Y:\s*(-?\d+)"),
                             ("w", r"^\s*Width:\s*(\d+)"), ("h", r"^\s*Height:\s*(\d+)")):
            match = re.search(pattern, text, re.M)
            if not match:
                return None
            values[key] = int(match.group(1))
        return Rect(**values)

    def viewable(self, window):
        args = ["xwininfo", "-id", str(window)]
        return "Map State: IsViewable" in self.run(*args)

    def override_redirect(self, window):
        return "Override Redirect State: yes" in self.run("xwininfo", "-id", str(window))

    def prop(self, window, name):
        """The property's value as xprop prints it, or "" when the window
        does not have it."""
        line = self.run("xprop", "-id", str(window), name)
        if " = " in line:
            return line.split(" = ", 1)[1].strip()
        if "): " in line:
            return line.split("): ", 1)[1].strip()
        return ""

    def prop_items(self, window, name):
        value = self.prop(window, name)
        return [item.strip() for item in value.split(",")] if value else []

    def frame_extents(self, window):
        """(left, right, top, bottom), or None without _NET_FRAME_EXTENTS."""
        items = self.prop_items(window, "_NET_FRAME_EXTENTS")
        return tuple(int(v) for v in items) if len(items) == 4 else None

    def requested_size(self, window):
        """(width, height) the program asked for in WM_NORMAL_HINTS (its
        own or the user's size), or None."""
        text = self.run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        match = re.search(r"(?:user|program) specified size: (\d+) by (\d+)", text)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def outer_area(self, window):
        """The window with its window manager's frame, and two pixels more
        on every side."""
        inside = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        return Rect(inside.x - left, inside.y - top, inside.w + left + right, inside.h + top + bottom).grown(2)

    def top_level(self, window):
        """The child of the root window that holds the window: its window
        manager's frame, or the window itself where it has none."""
        while True:
            text = self.run("xwininfo", "-tree", "-id", str(window))
            root = re.search(r"Root window id: (0x[0-9a-f]+)", text)
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", text)
            if not root or not parent or parent.group(1) == root.group(1):
                return int(window)
            window = int(parent.group(1), 16)

    def transient_for(self, window):
        value = self.prop(window, "WM_TRANSIENT_FOR")
        match = re.search(r"0x[0-9a-f]+", value)
        return int(match.group(0), 16) if match else None

    def has_icon(self, window, size=32):
        text = self.run("xprop", "-id", str(window), "_NET_WM_ICON")
        return f"Icon ({size} x {size})" in text

    def active_window(self):
        out = self.run("xdotool", "getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def focus(self):
        """Which window has the focus, for failure messages."""
        window = self.active_window()
        if window is None:
            return "no window has the focus"
        return f'the focus is on "{self.name(window)}" ({window:#x})'

    def windows_of(self, pid):
        return [int(w) for w in self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()]

    def open_menu(self, pid):
        """An open menu of the program: a visible window of it that the
        window manager does not manage (override-redirect)."""
        for window in self.windows_of(pid):
            if self.override_redirect(window):
                return window
        return None


class MapWatch:
    """The maps and unmaps of the root window's children (top-level windows
    and window managers' frames) as the X server reports them, each noted
    with the moment it arrived (time.monotonic()): xev listening on the
    root window, read line by line in a thread."""

    EVENT = re.compile(r"^(MapNotify|UnmapNotify) event")
    WINDOW = re.compile(r"^\s+event 0x[0-9a-f]+, window (0x[0-9a-f]+)")

    def __init__(self, x11, log):
        self.events = []  # (moment, "map" or "unmap", window)
        self.log = open(log, "w")
        xev = ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"]
        self.process = subprocess.Popen(x11.as_user(programs.command(xev)),
                                        env=x11.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        pending = None
        for line in self.process.stdout:
            self.log.write(line)
            event = self.EVENT.match(line)
            if event:
                pending = (time.monotonic(), "map" if event.group(1) == "MapNotify" else "unmap")
                continue
            window = self.WINDOW.match(line)
            if window and pending:
                self.events.append((pending[0], pending[1], int(window.group(1), 16)))
                pending = None

    def moments(self, kind, window):
        """When the window was mapped (kind "map") or unmapped ("unmap")."""
        return [moment for moment, what, w in list(self.events) if what == kind and w == window]

    def stop(self):
        stop_process(self.process)
        self.thread.join(5)
        self.log.close()


def wait_window(x11, name, timeout=5):
    """The id of a visible window named exactly name, once one shows; fails
    the test when none does within timeout seconds."""
    window = wait_until(lambda: x11.window_named(name), timeout)
    assert window, f'no window named "{name}" appeared within {timeout} s; windows: {", ".join(x11.window_names())}'
    return window


def wait_active(x11, window, timeout=5):
    """Waits until the window manager says the window is the active one
    (as xdotool reads the window manager's word): a user types into a window
    once it shows as active."""
    assert wait_until(lambda: x11.active_window() == window, timeout), \
        f'"{x11.name(window)}" did not become the active window within {timeout} s; {x11.focus()}'


def wait_no_window(x11, name, timeout=5):
    assert wait_until(lambda: not x11.windows_named(name), timeout), \
        f'the window "{name}" should have gone within {timeout} s, but it is still open'
