"""Desktops, the program, windows and screenshots for the end-to-end tests.

Every test runs the real quorlith binary (QUORLITH_BIN) on a desktop of its
own: an Xvfb server with an X11 window manager, or a Wayland compositor
nested in an Xvfb server (its output is a window of that server, so the
server's screenshots show what a user sees and xdotool input on it reaches
the compositor like a real keyboard and mouse). Each desktop has its own
HOME, XDG_RUNTIME_DIR (0700) and, where it wants one, its own session bus;
everything it started is stopped when it stops.

Input goes only where a user's would: keys to whatever window has the
focus, clicks to screen positions. Nothing here activates, focuses or
raises a window.
"""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from collections import namedtuple
from contextlib import contextmanager
from pathlib import Path

import numpy as np
from PIL import Image, ImageGrab

import programs

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768
# How long start-up may take until the canvas shows: the splash alone stays
# three seconds, and a loaded machine is slow to start a client.
START_TIMEOUT = 20


def wait_until(condition, timeout, interval=0.1):
    """Calls condition() until it returns something true or timeout seconds
    have passed; returns its last result (false on a timeout). It is called
    at least once."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def holds_for(condition, seconds, interval=0.1):
    """True when condition() stays true for the whole time."""
    return not wait_until(lambda: not condition(), seconds, interval)


class Rect(namedtuple("Rect", "x y w h")):
    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    @property
    def centre(self):
        return (self.x + self.w / 2, self.y + self.h / 2)

    def grown(self, by):
        return Rect(self.x - by, self.y - by, self.w + 2 * by, self.h + 2 * by)

    def __str__(self):
        return f"{self.w}x{self.h} at ({self.x}, {self.y})"


# --- screenshots ---------------------------------------------------------------


def colour(text):
    """(r, g, b) from "#rrggbb"."""
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def hex_colour(rgb):
    return "#%02x%02x%02x" % tuple(int(c) for c in rgb)


class Shot:
    """A screenshot: its file and its pixels, with the questions the tests
    ask about them. A rectangle (x, y, w, h) limits a question to part of the
    picture and is clipped to it; a pixel matches a colour when each of its
    components is within tol of the colour's."""

    def __init__(self, path, image):
        self.path = path
        self.pixels = np.asarray(image.convert("RGB"), dtype=np.int16)
        self.height, self.width = self.pixels.shape[:2]

    @classmethod
    def load(cls, path):
        with Image.open(path) as image:
            return cls(Path(path), image)

    def _clip(self, rect):
        if rect is None:
            return 0, 0, self.width, self.height
        x, y, w, h = (int(round(v)) for v in rect)
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        return x0, y0, max(x0, x1), max(y0, y1)

    def area(self, rect=None):
        """The pixels of the rectangle and its top left corner."""
        x0, y0, x1, y1 = self._clip(rect)
        return self.pixels[y0:y1, x0:x1], x0, y0

    def pixel(self, x, y):
        return tuple(int(c) for c in self.pixels[y, x])

    def matches(self, rgb, tol=0, rect=None):
        """A mask of the pixels that match the colour, its top left corner."""
        part, x0, y0 = self.area(rect)
        return np.all(np.abs(part - np.array(rgb, dtype=np.int16)) <= tol, axis=2), x0, y0

    def count(self, rgb, tol=0, rect=None):
        return int(self.matches(rgb, tol, rect)[0].sum())

    def lit(self, background=(0, 0, 0), tol=0, rect=None):
        """xs, ys (screen coordinates) and colours (n x 3) of the pixels that
        do not match the background."""
        mask, x0, y0 = self.matches(background, tol, rect)
        ys, xs = np.nonzero(~mask)
        part, _, _ = self.area(rect)
        return xs + x0, ys + y0, part[ys, xs]

    def bbox_unlike(self, background, tol=0, rect=None):
        """The rectangle around the pixels that do not match the background,
        or None."""
        xs, ys, _ = self.lit(background, tol, rect)
        if len(xs) == 0:
            return None
        return Rect(int(xs.min()), int(ys.min()), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))

    def top(self, n, rect=None):
        """The n most frequent colours as [((r, g, b), count)], most first."""
        part, _, _ = self.area(rect)
        flat = part.reshape(-1, 3).astype(np.int32)
        packed = (flat[:, 0] << 16) | (flat[:, 1] << 8) | flat[:, 2]
        values, counts = np.unique(packed, return_counts=True)
        order = np.lexsort((values, -counts))[:n]
        return [(((int(v) >> 16) & 255, (int(v) >> 8) & 255, int(v) & 255), int(counts[i]))
                for i, v in ((i, values[i]) for i in order)]

    def diff(self, other, tol=0, rect=None):
        """How many pixels of the rectangle differ from the other shot's by
        more than tol in a component."""
        assert (self.width, self.height) == (other.width, other.height), "screenshots of different sizes"
        mine, _, _ = self.area(rect)
        theirs, _, _ = other.area(rect)
        return int(np.any(np.abs(mine - theirs) > tol, axis=2).sum())

    def diff_bbox(self, other, tol=0, rect=None):
        """The rectangle around the pixels that differ from the other shot's."""
        mine, x0, y0 = self.area(rect)
        theirs, _, _ = other.area(rect)
        ys, xs = np.nonzero(np.any(np.abs(mine - theirs) > tol, axis=2))
        if len(xs) == 0:
            return None
        return Rect(int(xs.min()) + x0, int(ys.min()) + y0, int(xs.max() - xs.min() + 1),
                    int(ys.max() - ys.min() + 1))

    def channels(self, rect=None):
        """The largest red, green and blue component."""
        part, _, _ = self.area(rect)
        return tuple(int(c) for c in part.reshape(-1, 3).max(axis=0))

    @staticmethod
    def distances(xs, ys, cx, cy):
        """Distances of pixel centres from (cx, cy): pixel (x, y) covers the
        square from (x, y) to (x + 1, y + 1)."""
        return np.hypot(xs + 0.5 - cx, ys + 0.5 - cy)

    def radii(self, cx, cy, background=(0, 0, 0), tol=0, rect=None):
        """(count, least, most): how many pixels do not match the background
        and the least and greatest distance of their centres from (cx, cy)."""
        xs, ys, _ = self.lit(background, tol, rect)
        if len(xs) == 0:
            return 0, None, None
        d = self.distances(xs, ys, cx, cy)
        return len(xs), round(float(d.min()), 2), round(float(d.max()), 2)

    def ring(self, cx, cy, rmin, rmax, background=(0, 0, 0), tol=0):
        """(total, lit): the pixels whose centres lie rmin to rmax from (cx,
        cy), and how many of them do not match the background."""
        ys, xs = np.mgrid[0:self.height, 0:self.width]
        d = self.distances(xs, ys, cx, cy)
        inside = (d >= rmin) & (d <= rmax)
        mask, _, _ = self.matches(background, tol)
        return int(inside.sum()), int((inside & ~mask).sum())

    def sectors(self, cx, cy, n, background=(0, 0, 0), tol=0):
        """How many of n equal angular sectors around (cx, cy) hold a pixel
        that does not match the background."""
        xs, ys, _ = self.lit(background, tol)
        angles = np.mod(np.arctan2(ys + 0.5 - cy, xs + 0.5 - cx), 2 * np.pi)
        hit = np.minimum(n - 1, (angles / (2 * np.pi) * n).astype(int))
        return len(np.unique(hit))

    def dark_runs(self, rect, gap=8):
        """The middles (screen x) of runs of dark text in the rectangle, from
        the left: columns holding a pixel with every component below 128,
        columns less than gap pixels apart being one run (one word)."""
        part, x0, _ = self.area(rect)
        columns = np.nonzero(np.any(np.all(part < 128, axis=2), axis=0))[0]
        runs = []
        for x in columns:
            if runs and x - runs[-1][1] <= gap:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        return [x0 + (a + b) // 2 for a, b in runs]


# --- processes -----------------------------------------------------------------


def _stop_process(process, name="process"):
    """Stops a process started with its own session, and everything in its
    process group: politely, then for good."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            pass


def _stop_pid(pid):
    if not pid:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(30):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _processes_with_home(home):
    """The pids of the processes whose environment has HOME=home."""
    wanted = b"HOME=" + str(home).encode() + b"\0"
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit() and int(entry.name) != os.getpid():
            try:
                if wanted in (entry / "environ").read_bytes():
                    found.append(int(entry.name))
            except OSError:
                continue
    return found


def _children(pid):
    """The pids of the processes whose parent is pid."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            found.append(int(entry.name))
    return found


def _descendant_xwayland_display(pid):
    """The display (":N") of an Xwayland that the process started, or None."""
    todo, seen = [pid], set()
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        try:
            argv = Path(f"/proc/{current}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].endswith(b"Xwayland"):
            for arg in argv[1:]:
                if re.fullmatch(rb":\d+", arg):
                    return arg.decode()
        todo.extend(_children(current))
    return None


def _display_locked_by(pid):
    """The display (":N") whose X server lock file names the process, or
    None: a compositor that listens on an X display itself and starts its
    Xwayland only when the first X client connects (KWin 6)."""
    for lock in Path("/tmp").glob(".X*-lock"):
        match = re.fullmatch(r"\.X(\d+)-lock", lock.name)
        try:
            holder = int(lock.read_text().strip())
        except (OSError, ValueError):
            continue
        if match and holder == pid:
            return ":" + match.group(1)
    return None


@contextmanager
def display_lock():
    """Held while an X server or a compositor that picks its own X display
    number starts, so that tests running at the same time do not race for
    the same number."""
    with open("/tmp/.quorlith-e2e-displays.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


# --- X11 window facts -----------------------------------------------------------


class X11:
    """Asks an X server about its windows with xprop, xwininfo and xdotool."""

    def __init__(self, display, env):
        self.display = display
        self.env = dict(env, DISPLAY=display)

    def run(self, *args, timeout=10):
        result = subprocess.run(programs.command(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        return result.stdout if result.returncode == 0 else ""

    def client_list(self):
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.run("xprop", "-root", "_NET_CLIENT_LIST"))]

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


# --- desktops ----------------------------------------------------------------


class Desktop:
    """A desktop the program runs on. Subclasses start it.

    input_display   the X display that takes xdotool input and screenshots
    x11             window facts about the program's windows (X11), or None
                    where its windows are Wayland surfaces
    places_windows  the program may place its windows itself (X11)
    frame_at_requested_position
                    the window manager puts a window's frame, not its inside,
                    where the program asks (it ignores the window's gravity)
    draws_pointer   the pointer shows in screenshots (nested compositors)
    keyboard_after_close_animation
                    the desktop gives the keyboard to the next window only when
                    its animation of a closing window ends, and drops keys
                    typed before (weston)
    """

    name = "desktop"
    x11 = None
    places_windows = True
    frame_at_requested_position = False
    draws_pointer = False
    keyboard_after_close_animation = False

    def __init__(self, artifacts):
        self.artifacts = Path(artifacts)
        self.home = self.artifacts / "home"
        # The runtime folder holds the Wayland socket, whose path must fit
        # the 108 bytes of a socket address: a short one of its own in /tmp
        # (made 0700), not under the artifacts, whose paths grow with the
        # test's name.
        self.runtime = Path(tempfile.mkdtemp(prefix="quorlith-e2e-"))
        self.home.mkdir(parents=True)
        os.chmod(self.runtime, 0o700)
        self.processes = []
        self.locks = []
        self.bus_pid = None
        self.shots = 0
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "LANG": "C.UTF-8",
        }

    # Starting and stopping.

    def spawn(self, args, log, env=None, listed=True, **kwargs):
        """Starts a helper process of the desktop in its own session, its
        output in the artifacts. The program is one of the listed programs
        (programs.list) unless listed is false."""
        with open(self.artifacts / log, "w") as out:
            process = subprocess.Popen(programs.command(args) if listed else args, env=env or self.env, stdout=out, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def start_bus(self):
        """A session bus of the desktop's own, started once DISPLAY is set
        (services the bus starts inherit it). Without one, the program and
        the window managers that want a bus would start one each through
        X11 autolaunch, which outlives them."""
        out = subprocess.run(programs.command(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"]),
                             env=self.env, capture_output=True, text=True, timeout=10, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.bus_pid = int(out[1])

    def start_x_server(self, args, log, env=None):
        """Starts an X server (args without -displayfd) on a free display,
        which the server picks and writes once it accepts clients; returns
        ":N"."""
        read_end, write_end = os.pipe()
        server = self.spawn([args[0], "-displayfd", str(write_end), *args[1:]], log, env=env,
                            pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        assert number.isdigit(), f"{args[0]} did not start (see {self.artifacts / log})"
        # A server that picks its display with -displayfd writes no lock file,
        # and a compositor's Xwayland that looks for a free display by the
        # lock files (weston's) would take the same number: the lock file,
        # as X servers write it (the pid in 10 characters and a newline).
        lock = Path(f"/tmp/.X{number}-lock")
        try:
            with open(lock, "x") as out:
                out.write(f"{server.pid:10d}\n")
            os.chmod(lock, 0o444)
            self.locks.append(lock)
        except FileExistsError:
            pass
        # The tests type through the XTEST keyboard. The X server's first key
        # from it switches the core keyboard over to that device and tells
        # every client that the keyboard map changed; a window manager then
        # takes back its key bindings one by one, and a bound key typed in
        # the meantime (the tests' first Alt+F4) passes it by and goes to
        # the focused window (openbox: "Keyboard map changed. Reloading
        # keyboard bindings."). A modifier pressed before any client
        # connects makes that switch once, with nobody listening.
        subprocess.run(programs.command(["xdotool", "key", "shift"]), env=dict(self.env, DISPLAY=":" + number),
                       check=True, timeout=30, capture_output=True)
        return ":" + number

    def start_xvfb(self, width=SCREEN_WIDTH):
        """Starts an Xvfb of width x SCREEN_HEIGHT pixels; returns ":N"."""
        return self.start_x_server(["Xvfb", "-screen", "0", f"{width}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp",
                                    "-noreset"], "xvfb.log")

    def start(self):
        raise NotImplementedError

    def settle(self, quiet=1.0, timeout=15, changed=SCREEN_WIDTH * SCREEN_HEIGHT // 100, channels=(0, 1, 2)):
        """Waits until the screen stops changing for quiet seconds: a
        desktop paints its background, panels and taskbar a moment after it
        announces itself. A change is more than `changed` pixels (a clock or
        a load meter in a taskbar may go on changing) in the colour channels
        given (green and blue alone leave out a red pattern that goes on
        drawing)."""
        def grab():
            return np.asarray(ImageGrab.grab(xdisplay=self.input_display).convert("RGB"))[..., list(channels)]

        last = [grab(), time.monotonic()]

        def still():
            time.sleep(0.2)
            pixels = grab()
            if np.any(pixels != last[0], axis=2).sum() > changed:
                last[:] = [pixels, time.monotonic()]
            return time.monotonic() - last[1] >= quiet

        assert wait_until(still, timeout, interval=0), f"the screen of {self.name} kept changing for {timeout} s"

    def stop(self):
        for process in reversed(self.processes):
            _stop_process(process)
        self.processes.clear()
        _stop_pid(self.bus_pid)
        self.bus_pid = None
        # Whatever the desktop's processes started in turn and left behind
        # (services the bus started, helpers that detached themselves) lives
        # in the desktop's HOME.
        for pid in _processes_with_home(self.home):
            _stop_pid(pid)
        shutil.rmtree(self.runtime, ignore_errors=True)
        for lock in self.locks:
            lock.unlink(missing_ok=True)
        self.locks.clear()

    # Using it.

    def program_env(self):
        """The environment the program starts in."""
        raise NotImplementedError

    def xdotool(self, *args):
        subprocess.run(programs.command(["xdotool", *args]), env=dict(self.env, DISPLAY=self.input_display),
                       check=True, timeout=30, capture_output=True)

    def key(self, *keys):
        """Presses keys (xdotool names: a, Return, Escape, Tab, alt+F4, ...)
        on the keyboard; they go to whatever window has the focus."""
        self.xdotool("key", "--delay", "40", *keys)

    def type(self, text):
        """Types text at the keyboard, one character after the other."""
        self.xdotool("type", "--delay", "40", "--", text)

    def pointer(self):
        out = subprocess.run(programs.command(["xdotool", "getmouselocation"]), env=dict(self.env, DISPLAY=self.input_display),
                             capture_output=True, text=True, timeout=10).stdout
        match = re.match(r"x:(-?\d+) y:(-?\d+)", out)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def move_pointer(self, x, y):
        self.xdotool("mousemove", str(x), str(y))
        assert wait_until(lambda: self.pointer() == (x, y), 2), f"the pointer did not move to ({x}, {y})"

    def click(self, x, y):
        """Moves the pointer to (x, y) on the screen and clicks the left
        button there."""
        self.move_pointer(x, y)
        self.xdotool("click", "1")

    def park_pointer(self):
        """Moves the pointer where it hides nothing the tests look at."""
        self.move_pointer(SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1)

    def screenshot(self, name):
        """The whole screen, as a user sees it, saved to NN-name.png in the
        artifacts (NN counts the shots, so they sort in the order taken)."""
        self.shots += 1
        path = self.artifacts / f"{self.shots:02d}-{name}.png"
        image = ImageGrab.grab(xdisplay=self.input_display)
        image.save(path, compress_level=1)
        return Shot(path, image)

    def pointer_area(self):
        """Where the pointer may show in a screenshot (None where it never
        does)."""
        if not self.draws_pointer:
            return None
        x, y = self.pointer()
        return Rect(x - 32, y - 32, 64, 64)

    def describe(self):
        """What a failure report says about the desktop's windows."""
        if self.x11 is None:
            return "(windows are Wayland surfaces: see the screenshots)"
        return ", ".join(self.x11.window_names()) or "none"


class X11Desktop(Desktop):
    """Xvfb with an X11 window manager."""

    def __init__(self, artifacts, name, command):
        super().__init__(artifacts)
        self.name = name
        self.command = command

    def start(self):
        with display_lock():
            self.input_display = self.start_xvfb()
        self.env["DISPLAY"] = self.input_display
        self.start_bus()
        self.x11 = X11(self.input_display, self.env)
        self.spawn(self.command, f"{self.name}.log")
        assert wait_until(self._wm_ready, 20), \
            f"{self.name} did not start within 20 s on {self.input_display} (see {self.artifacts})"
        self.settle()

    def _wm_ready(self):
        return "window id" in self.x11.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

    def program_env(self):
        return dict(self.env, QT_QPA_PLATFORM="xcb")


class NestedCompositor(Desktop):
    """A Wayland compositor whose output is a window on its own Xvfb. With
    xwayland the program runs as an X11 client of the compositor's
    Xwayland, otherwise as a native Wayland client."""

    places_windows = False
    draws_pointer = True
    socket = "wl-e2e"

    def __init__(self, artifacts, name, xwayland):
        super().__init__(artifacts)
        self.name = name
        self.xwayland = xwayland
        self.xwayland_display = None
        # An X11 client of Xwayland may place its windows; a Wayland client
        # may not.
        self.places_windows = xwayland

    def start(self):
        if self.xwayland:
            # The compositor starts it, and says little when it is missing.
            programs.path("Xwayland")
        with display_lock():
            self.input_display = self.start_xvfb()
            self.env["DISPLAY"] = self.input_display
            self.start_bus()
            self.compositor = self.start_compositor()
            # The socket, or the compositor's end (it says why in its log).
            wait_until(lambda: (self.runtime / self.socket).exists() or self.compositor.poll() is not None, 20)
            assert (self.runtime / self.socket).exists(), \
                f"{self.name} did not open its Wayland socket within 20 s; it {self.compositor_state()} " \
                f"(see {self.artifacts})"
            if self.xwayland:
                self.xwayland_display = wait_until(self.find_xwayland_display, 20)
                assert self.xwayland_display, f"{self.name} started no Xwayland within 20 s (see {self.artifacts})"
        if self.xwayland:
            self.x11 = X11(self.xwayland_display, self.program_env())
        self.park_pointer()
        self.settle()

    def start_compositor(self):
        raise NotImplementedError

    def compositor_state(self):
        status = self.compositor.poll()
        if status is None:
            return "still runs"
        logs = sorted(self.artifacts.glob(f"{self.name.split('-')[0]}*.log"))
        tail = logs[0].read_text(errors="replace").strip().splitlines()[-3:] if logs else []
        return f"ended with status {status}: {' / '.join(tail)}"

    def move_pointer(self, x, y):
        # The compositor's X11 seat moves its pointer by the outer server's
        # pointer motion, and stops at its output's edges: from the top left
        # corner, it lands where the outer pointer does.
        super().move_pointer(0, 0)
        time.sleep(0.2)
        # The last step one pixel long, as a hand's last motion is. weston
        # 14 tells a window the pointer entered it, and in a frame of its
        # own how far the pointer moved, with no position; Xwayland 24 adds
        # that distance to the position it entered at (its protocol log:
        # enter at (377, 231) after a jump of (377, 231), and a click at
        # (754, 462)). A motion within the window carries the position again.
        super().move_pointer(x - 1 if x > 0 else x + 1, y)
        super().move_pointer(x, y)

    def find_xwayland_display(self):
        return _descendant_xwayland_display(self.compositor.pid)

    def program_env(self):
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        if self.xwayland:
            env.update(DISPLAY=self.xwayland_display, QT_QPA_PLATFORM="xcb")
            auth = sorted(self.runtime.glob(".mutter-Xwaylandauth.*"))
            if auth:
                env["XAUTHORITY"] = str(auth[0])
        else:
            # The protocol log, in the program's log: what the program asked
            # of the compositor and what it was told, for a failure's report.
            env.update(WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="1")
        return env


class Weston(NestedCompositor):
    # weston's X11 window manager ignores a window's gravity.
    frame_at_requested_position = True
    # weston fades a closing window out over about a second and gives the
    # keyboard to no window meanwhile.
    keyboard_after_close_animation = True

    def start_compositor(self):
        args = ["weston", "--backend=x11-backend.so", "--use-pixman", f"--width={SCREEN_WIDTH}",
                f"--height={SCREEN_HEIGHT}", f"--socket={self.socket}", "--idle-time=0"]
        if self.xwayland:
            args.append("--xwayland")
        return self.spawn(args, "weston.log")

    def find_xwayland_display(self):
        # weston starts Xwayland only when the first X client connects; it
        # says at once where it listens.
        match = re.search(r"xserver listening on display (:\d+)", (self.artifacts / "weston.log").read_text())
        return match.group(1) if match else None


class Mutter(NestedCompositor):
    def start_compositor(self):
        args = ["mutter", "--nested", "--wayland", f"--wayland-display={self.socket}"]
        if not self.xwayland:
            args.append("--no-x11")
        # Its log says where it puts the keyboard focus, and why.
        env = dict(self.env, MUTTER_DEBUG_DUMMY_MODE_SPECS=f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}", MUTTER_DEBUG="focus")
        return self.spawn(args, "mutter.log", env=env)


class KWinWayland(NestedCompositor):
    def start_compositor(self):
        # The installed binary carries file capabilities, which a process
        # here may not take ("Operation not permitted"); a copy has none.
        binary = self.home / "kwin_wayland"
        shutil.copy(programs.path("kwin_wayland"), binary)
        args = [str(binary), "--x11-display", self.input_display, "--width", str(SCREEN_WIDTH),
                "--height", str(SCREEN_HEIGHT), "--socket", self.socket]
        if self.xwayland:
            args.append("--xwayland")
        env = {k: v for k, v in self.env.items() if k != "QT_QPA_PLATFORM"}
        return self.spawn(args, "kwin_wayland.log", env=env, listed=False)

    def find_xwayland_display(self):
        # KWin 5 starts Xwayland at once; KWin 6 takes the X display itself
        # and starts Xwayland when the first X client connects.
        return super().find_xwayland_display() or _display_locked_by(self.compositor.pid)



class XephyrDesktop(X11Desktop):
    """An X11 window manager on Xephyr, an X server whose screen can change
    size while programs run (RandR, as a user changes the resolution). The
    Xephyr runs as a window of an Xvfb of its own, with no window manager
    there that could resize it; input and screenshots go to the Xephyr."""

    def start(self):
        with display_lock():
            outer = self.start_xvfb()
            self.input_display = self.start_x_server(
                ["Xephyr", "-screen", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}", "-resizeable", "-nolisten", "tcp",
                 "-noreset"], "xephyr.log", env=dict(self.env, DISPLAY=outer))
        self.env["DISPLAY"] = self.input_display
        self.start_bus()
        self.x11 = X11(self.input_display, self.env)
        self.window_manager = self.spawn(self.command, f"{self.name}.log")
        assert wait_until(self._wm_ready, 20), \
            f"{self.name} did not start within 20 s on {self.input_display} (see {self.artifacts})"
        self.settle()

    def screen_size(self):
        """(width, height) of the screen, as the X server says."""
        match = re.search(r"current (\d+) x (\d+)", self.x11.run("xrandr"))
        return (int(match.group(1)), int(match.group(2))) if match else None

    def resize_screen(self, width, height, busy_window_manager=0.0):
        """Changes the screen's size, as a user choosing another resolution.
        With busy_window_manager, the window manager is busy elsewhere (held
        stopped) for that many seconds from the change, so the programs hear
        of it first."""
        if busy_window_manager:
            os.kill(self.window_manager.pid, signal.SIGSTOP)
        try:
            self.x11.run("xrandr", "-s", f"{width}x{height}")
            time.sleep(busy_window_manager)
        finally:
            if busy_window_manager:
                os.kill(self.window_manager.pid, signal.SIGCONT)
        assert self.screen_size() == (width, height), \
            f"the screen should be {width}x{height} now, but xrandr says:\n{self.x11.run('xrandr')}"



class TwoOutputWeston(Weston):
    """weston with two outputs side by side, each SCREEN_WIDTH x
    SCREEN_HEIGHT: its X11 backend makes one window of the outer Xvfb per
    output, both at the Xvfb's top left; the second is moved beside the
    first (set-up of the compositor's own windows, before the program
    starts), so screenshots of the Xvfb show both outputs and a click at x >=
    SCREEN_WIDTH reaches the second."""

    OUTPUTS = 2

    def start_xvfb(self):
        return super().start_xvfb(self.OUTPUTS * SCREEN_WIDTH)

    def start_compositor(self):
        args = ["weston", "--backend=x11-backend.so", "--use-pixman", f"--width={SCREEN_WIDTH}",
                f"--height={SCREEN_HEIGHT}", f"--output-count={self.OUTPUTS}", f"--socket={self.socket}",
                "--idle-time=0"]
        if self.xwayland:
            args.append("--xwayland")
        compositor = self.spawn(args, "weston.log")
        outer = X11(self.input_display, self.env)

        def output_window(index):
            match = re.search(r"^\s*(0x[0-9a-f]+) \"Weston Compositor - screen%d\"" % index,
                              outer.run("xwininfo", "-root", "-children"), re.M)
            return match.group(1) if match else None

        for index in range(1, self.OUTPUTS):
            window = wait_until(lambda: output_window(index), 20)
            assert window, f"weston opened no window for its output {index} (see {self.artifacts})"
            self.xdotool("windowmove", window, str(index * SCREEN_WIDTH), "0")
            assert wait_until(lambda: (outer.geometry(window) or Rect(0, 0, 0, 0)).x == index * SCREEN_WIDTH, 5), \
                f"weston's window of output {index} did not move beside the first: {outer.geometry(window)}"
        return compositor

    # The pointer parks on the first output, as the base class parks it, in
    # its corner: the user works there. weston places a new window on the
    # output of the keyboard's window or, before one has the keyboard, of
    # the pointer's (weston 14 put the dialog on the second output when the
    # pointer waited there).


DESKTOPS = {
    "openbox": lambda a: X11Desktop(a, "openbox", ["openbox", "--sm-disable", "--config-file",
                                                    "/etc/xdg/openbox/rc.xml"]),
    "xfwm4": lambda a: X11Desktop(a, "xfwm4", ["xfwm4", "--compositor=off"]),
    "icewm": lambda a: X11Desktop(a, "icewm", ["icewm"]),
    "metacity": lambda a: X11Desktop(a, "metacity", ["metacity"]),
    "kwin-x11": lambda a: X11Desktop(a, "kwin-x11", ["kwin_x11"]),
    "weston": lambda a: Weston(a, "weston", xwayland=False),
    "weston-xwayland": lambda a: Weston(a, "weston-xwayland", xwayland=True),
    "mutter": lambda a: Mutter(a, "mutter", xwayland=False),
    "mutter-xwayland": lambda a: Mutter(a, "mutter-xwayland", xwayland=True),
    "kwin-wayland": lambda a: KWinWayland(a, "kwin-wayland", xwayland=False),
    "kwin-wayland-xwayland": lambda a: KWinWayland(a, "kwin-wayland-xwayland", xwayland=True),
}

# Desktops whose screens change while the program runs, for the tests of
# screens alone (the desktop matrix runs on DESKTOPS).
SCREEN_DESKTOPS = {
    "xephyr-openbox": lambda a: XephyrDesktop(a, "openbox", ["openbox", "--sm-disable", "--config-file",
                                                              "/etc/xdg/openbox/rc.xml"]),
    "weston-2-outputs": lambda a: TwoOutputWeston(a, "weston-2-outputs", xwayland=False),
    "weston-2-outputs-xwayland": lambda a: TwoOutputWeston(a, "weston-2-outputs-xwayland", xwayland=True),
}

# Every desktop a test may ask for.
ALL_DESKTOPS = {**DESKTOPS, **SCREEN_DESKTOPS}


# --- the program ---------------------------------------------------------------


class Program:
    """The quorlith binary, started on a desktop, with the desktop's
    environment and, where given, another PATH and more variables (env).
    Its output goes to program-N.log in the artifacts."""

    def __init__(self, desktop, binary, number, path=None, env=None):
        self.desktop = desktop
        program_env = desktop.program_env()
        if path is not None:
            program_env["PATH"] = str(path)
        env = dict(program_env, **(env or {}))
        self.log = desktop.artifacts / f"program-{number}.log"
        with open(self.log, "w") as out:
            self.process = subprocess.Popen([binary], env=env, stdout=out, stderr=subprocess.STDOUT,
                                            stdin=subprocess.DEVNULL, start_new_session=True)
        self.started = time.monotonic()
        self.pid = self.process.pid
        self.status = None

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout):
        """The exit status, or None when the program still runs after
        timeout seconds."""
        try:
            self.status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        return self.status

    def state(self):
        return "running" if self.running() else f"ended with status {self.process.returncode}"

    def stop(self):
        _stop_process(self.process)

    def cpu_ticks(self):
        """Processor time used so far (user and system), in clock ticks."""
        fields = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])


class KeyProbe:
    """Another program the user works in (QUORLITH_KEYPROBE): a blue window
    that writes each character typed into it ("key a") and each change of
    its focus to keyprobe.log in the artifacts; its other output goes to
    keyprobe-errors.log."""

    COLOUR = (0, 0, 255)

    def __init__(self, desktop, binary):
        self.log = desktop.artifacts / "keyprobe.log"
        with open(self.log, "w") as out, open(desktop.artifacts / "keyprobe-errors.log", "w") as errors:
            self.process = subprocess.Popen([binary], env=desktop.program_env(), stdout=out, stderr=errors,
                                            stdin=subprocess.DEVNULL, start_new_session=True)

    def lines(self):
        return self.log.read_text().splitlines()

    def typed(self):
        """The characters typed into it so far."""
        return "".join(line[4:] for line in self.lines() if line.startswith("key "))

    def stop(self):
        _stop_process(self.process)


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


def start_to_canvas(desktop, quorlith, **options):
    """Starts the program (with the options of the quorlith fixture) and
    closes the dialog that opens over the canvas by itself (Alt+F4, which
    does not end the program); returns the program and the canvas's
    window."""
    x11 = desktop.x11
    program = quorlith(**options)
    canvas = wait_window(x11, "Form1", START_TIMEOUT)
    dialog = wait_window(x11, "Pattern Maker", 5)
    wait_active(x11, dialog)
    desktop.screenshot("settings-dialog")
    desktop.key("alt+F4")
    wait_no_window(x11, "Pattern Maker", 5)
    assert program.running(), f"after the dialog was closed, the program {program.state()}"
    return program, canvas
