"""The desktops the tests run on, each started for one test and stopped
after it with everything it started.

A desktop is an Xvfb server with an X11 window manager, a Wayland
compositor nested in an Xvfb server (its output is a window of that server,
so the server's screenshots show what a user sees and xdotool input on it
reaches the compositor like a real keyboard and mouse), or a wlroots
compositor on its headless backend (Wlroots: input through its virtual
keyboard and pointer, screenshots through its screen-copy protocol). Each desktop has its
own HOME, XDG_RUNTIME_DIR (0700) and, where it wants one, its own session
bus. Which desktops there are, and their policies, is the table in
matrix.py; desktop(name, artifacts) makes one.

Input goes only where a user's would: keys to whatever window has the
focus, clicks to screen positions. Nothing here activates, focuses or
raises a window.
"""

import io
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np
from PIL import Image, ImageGrab

import programs

from harness import matrix
from harness.processes import (descendant_xwayland_display, display_lock, display_locked_by, processes_with_home,
                               stop_pid, stop_process)
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect, Shot
from harness.waits import wait_until
from harness.x11 import X11


class Desktop:
    """A desktop the program runs on. Subclasses start it.

    name            its name in the desktop matrix
    input_display   the X display that takes xdotool input and screenshots
    x11             window facts about the program's windows (X11), or None
                    where its windows are Wayland surfaces
    places_windows  the program may place its windows itself (X11)
    draws_pointer   the pointer shows in screenshots (nested compositors)
    has(policy)     the desktop has the policy (matrix.POLICIES)
    """

    x11 = None
    places_windows = True
    draws_pointer = False

    def __init__(self, artifacts, name):
        self.name = name
        self.row = matrix.DESKTOPS[name]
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

    def has(self, policy):
        """True when the desktop has the policy, one of matrix.POLICIES."""
        assert policy in matrix.POLICIES, f"no policy {policy!r}"
        return policy in self.row.policies

    # Starting and stopping.

    def as_user(self, args):
        """args as the command that runs them as the desktop's user: the
        desktop's processes, the program and whatever reads the desktop's
        buses run as one user (here the harness's own)."""
        return list(args)

    def spawn(self, args, log, env=None, listed=True, **kwargs):
        """Starts a helper process of the desktop in its own session, its
        output in the artifacts. The program is one of the listed programs
        (programs.list) unless listed is false."""
        with open(self.artifacts / log, "w") as out:
            process = subprocess.Popen(self.as_user(programs.command(args) if listed else args), env=env or self.env,
                                       stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def start_bus(self):
        """A session bus of the desktop's own, started once DISPLAY is set
        (services the bus starts inherit it). Without one, the program and
        the window managers that want a bus would start one each through
        X11 autolaunch, which outlives them."""
        daemon = ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"]
        out = subprocess.run(self.as_user(programs.command(daemon)),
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
        # the meantime (Alt+F4) passes it by and goes to the focused window.
        # A modifier pressed before any client connects makes that switch
        # once, with nobody listening.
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
            return np.asarray(self.capture().convert("RGB"))[..., list(channels)]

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
            stop_process(process)
        self.processes.clear()
        stop_pid(self.bus_pid)
        self.bus_pid = None
        # Whatever the desktop's processes started in turn and left behind
        # (services the bus started, helpers that detached themselves) lives
        # in the desktop's HOME.
        for pid in processes_with_home(self.home):
            stop_pid(pid)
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
        out = subprocess.run(programs.command(["xdotool", "getmouselocation"]),
                             env=dict(self.env, DISPLAY=self.input_display),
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

    def press(self):
        """Presses the left button where the pointer is (and holds it)."""
        self.xdotool("mousedown", "1")

    def release(self):
        """Releases the left button."""
        self.xdotool("mouseup", "1")

    def gesture(self, *steps):
        """A hand's quick sequence at the mouse and keyboard, each step
        straight after the one before (no waiting for the pointer to
        arrive): ("move", x, y), ("click",), ("sleep", seconds) or ("key",
        name). On X input one xdotool command, which takes them in turn."""
        args = []
        for step in steps:
            args += {"move": lambda x, y: ["mousemove", str(x), str(y)], "click": lambda: ["click", "1"],
                     "sleep": lambda seconds: ["sleep", f"{seconds:.3f}"],
                     "key": lambda name: ["key", name]}[step[0]](*step[1:])
        self.xdotool(*args)

    def park_pointer(self):
        """Moves the pointer where it hides nothing the tests look at."""
        self.move_pointer(SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1)

    def capture(self, box=None):
        """The screen, or the box (left, top, right, bottom) of it, as an
        image."""
        return ImageGrab.grab(bbox=box, xdisplay=self.input_display)

    def grab(self, box):
        """The pixels of the box (left, top, right, bottom) of the screen, as
        bytes, for comparing; nothing is saved."""
        return self.capture(box).tobytes()

    def screenshot(self, name):
        """The whole screen, as a user sees it, saved to NN-name.png in the
        artifacts (NN counts the shots, so they sort in the order taken)."""
        self.shots += 1
        path = self.artifacts / f"{self.shots:02d}-{name}.png"
        image = self.capture()
        image.save(path, compress_level=1)
        return Shot(path, image)

    def shots_apart(self, name, span):
        """Two screenshots, the second span seconds after the first: a span
        of time to measure a pattern's change over, not a wait for
        anything."""
        first = self.screenshot(f"{name}-from")
        time.sleep(span)
        return first, self.screenshot(f"{name}-to")

    def steady_screenshot(self, name, rect, timeout=5):
        """A screenshot once the rectangle shows the same in two grabs in a
        row (a window painted in full after it maps or after keys): fails
        the test when it keeps changing for timeout seconds."""
        last = [self.screenshot(name)]

        def same():
            shot = self.screenshot(name)
            unchanged = shot.diff(last[0], 0, rect) == 0
            last[0] = shot
            return shot if unchanged else None

        shot = wait_until(same, timeout, interval=0.1)
        assert shot, f"the screen in {rect} kept changing for {timeout} s ({last[0].path})"
        return shot

    def pointer_area(self):
        """Where the pointer may show in a screenshot (None where it never
        does)."""
        if not self.draws_pointer:
            return None
        x, y = self.pointer()
        return Rect(x - 32, y - 32, 64, 64)

    def windows(self):
        """The windows as the compositor's own tree tells them (Wlroots), or
        None where there is no such tree (X11 facts come from x11)."""
        return None

    def window(self, name):
        """The window titled name in windows() (the first), or None."""
        return next((w for w in self.windows() or () if w["name"] == name), None)

    def describe(self):
        """What a failure report says about the desktop's windows."""
        if self.x11 is None:
            return "(windows are Wayland surfaces: see the screenshots)"
        return ", ".join(self.x11.window_names()) or "none"


class X11Desktop(Desktop):
    """Xvfb with an X11 window manager."""

    def __init__(self, artifacts, name):
        super().__init__(artifacts, name)
        # No command: the X server alone, with no window manager.
        self.command = list(self.row.command)
        self.log = f"{self.command[0]}.log" if self.command else None

    def start(self):
        with display_lock():
            self.input_display = self.start_xvfb()
        self.env["DISPLAY"] = self.input_display
        self.start_bus()
        self.x11 = X11(self.input_display, self.env)
        if not self.command:
            self.settle()
            return
        self.spawn(self.command, self.log)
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

    def __init__(self, artifacts, name):
        super().__init__(artifacts, name)
        self.xwayland = self.row.xwayland
        self.xwayland_display = None
        # An X11 client of Xwayland may place its windows; a Wayland client
        # may not.
        self.places_windows = self.xwayland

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

    # Where the compositor draws its pointer when it is at the top left
    # corner of the output (the arrow's tip is its hot spot).
    POINTER_CORNER = (0, 0, 16, 16)
    # The compositor draws its pointer into its output (weston, mutter); a
    # nested KWin shows it as the cursor of its window on the outer server
    # instead, which no screenshot shows, so its arrival in the corner
    # cannot be seen: there the motion is given CORNER_SETTLE seconds to
    # reach the compositor before the next one (a compositor that takes two
    # motions as one lands the pointer off the target), the one fixed wait
    # of the harness.
    pointer_in_output = True
    CORNER_SETTLE = 0.2

    def move_pointer(self, x, y):
        # The compositor's X11 seat moves its pointer by the outer server's
        # pointer motions and stops at its output's edges: from the top left
        # corner it lands where the outer pointer does. The corner is reached
        # once the compositor draws its pointer there.
        start = self.pointer()
        before = self.grab(self.POINTER_CORNER)
        super().move_pointer(0, 0)
        if not self.pointer_in_output:
            time.sleep(self.CORNER_SETTLE)
        elif start != (0, 0):
            assert wait_until(lambda: self.grab(self.POINTER_CORNER) != before, 2, interval=0.01), \
                f"{self.name} did not draw its pointer in the top left corner within 2 s of its move there " \
                f"from {start}"
        # The last step is one pixel long, as a hand's last motion is: a
        # window hears of a jump into it as an entry and a separate relative
        # motion (weston 14), which Xwayland 24 adds to the entry point; a
        # motion within the window carries the absolute position again.
        super().move_pointer(x - 1 if x > 0 else x + 1, y)
        super().move_pointer(x, y)

    def find_xwayland_display(self):
        return descendant_xwayland_display(self.compositor.pid)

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


def weston_command(socket, outputs=1, xwayland=False, backend="x11"):
    """weston's command line: outputs of SCREEN_WIDTH x SCREEN_HEIGHT drawn
    with pixman (no GPU), listening on socket, never going idle; its X11
    backend shows each output as a window of the X server in DISPLAY, its
    headless backend nowhere (and has no seat)."""
    args = ["weston", f"--backend={backend}-backend.so", "--use-pixman", f"--width={SCREEN_WIDTH}",
            f"--height={SCREEN_HEIGHT}", f"--socket={socket}", "--idle-time=0"]
    if outputs > 1:
        args.append(f"--output-count={outputs}")
    if xwayland:
        args.append("--xwayland")
    return args


class Weston(NestedCompositor):
    def start_compositor(self):
        return self.spawn(weston_command(self.socket, xwayland=self.xwayland), "weston.log")

    def find_xwayland_display(self):
        # weston starts Xwayland only when the first X client connects; it
        # says at once where it listens.
        match = re.search(r"xserver listening on display (:\d+)", (self.artifacts / "weston.log").read_text())
        return match.group(1) if match else None


# The second mode of mutter's output.
SMALLER_MODE = (800, 600)


class Mutter(NestedCompositor):
    """mutter's output is SCREEN_WIDTH x SCREEN_HEIGHT logical pixels, at the
    row's scale: a scaled one is that many times larger in device pixels.
    Nested, mutter shows its output at its logical size."""

    def start_compositor(self):
        args = ["mutter", "--nested", "--wayland", f"--wayland-display={self.socket}"]
        if not self.xwayland:
            args.append("--no-x11")
        width, height = round(SCREEN_WIDTH * self.row.scale), round(SCREEN_HEIGHT * self.row.scale)
        # Its log says where it puts the keyboard focus, and why.
        # A smaller mode too, for tests that change the output's mode.
        env = dict(self.env, MUTTER_DEBUG_DUMMY_MODE_SPECS=f"{width}x{height}:{SMALLER_MODE[0]}x{SMALLER_MODE[1]}",
                   MUTTER_DEBUG="focus")
        if self.row.scale != 1:
            # A fractional scale needs mutter's experimental feature, set in
            # GSettings' key file (no settings service runs here).
            settings = self.home / ".config/glib-2.0/settings"
            settings.mkdir(parents=True, exist_ok=True)
            (settings / "keyfile").write_text(
                "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n")
            env.update(GSETTINGS_BACKEND="keyfile", MUTTER_DEBUG_DUMMY_MONITOR_SCALES=str(self.row.scale))
        return self.spawn(args, "mutter.log", env=env)

    def change_output(self, width, height, turned=False):
        """Gives the output the mode width x height, turned a quarter or not,
        as a user does in the display settings (mutter's DisplayConfig on
        the session bus); returns once mutter has applied it."""
        def call(method, *args):
            result = subprocess.run(programs.command(
                ["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                 "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                 f"org.gnome.Mutter.DisplayConfig.{method}", *args]),
                env=self.env, capture_output=True, text=True, timeout=10)
            assert result.returncode == 0, f"mutter's DisplayConfig.{method} failed: {result.stderr.strip()}"
            return result.stdout

        state = call("GetCurrentState")
        serial = re.match(r"\(uint32 (\d+),", state).group(1)
        connector = re.search(r"\(\('([^']+)'", state).group(1)
        mode = re.search(rf"'({width}x{height}@[0-9.]+)'", state)
        assert mode, f"mutter's output offers no mode {width}x{height}: {state}"
        # method 1: temporary, not saved; transform 1: turned 90 degrees.
        call("ApplyMonitorsConfig", serial, "1",
             f"[(0, 0, 1.0, uint32 {1 if turned else 0}, true, [('{connector}', '{mode.group(1)}', @a{{sv}} {{}})])]",
             "@a{sv} {}")


class KWinWayland(NestedCompositor):
    pointer_in_output = False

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
        return super().find_xwayland_display() or display_locked_by(self.compositor.pid)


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
        self.window_manager = self.spawn(self.command, self.log)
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

    def start_xvfb(self):
        return super().start_xvfb(self.row.outputs * SCREEN_WIDTH)

    def start_compositor(self):
        compositor = self.spawn(weston_command(self.socket, self.row.outputs, self.xwayland), "weston.log")
        outer = X11(self.input_display, self.env)

        def output_window(index):
            match = re.search(r"^\s*(0x[0-9a-f]+) \"Weston Compositor - screen%d\"" % index,
                              outer.run("xwininfo", "-root", "-children"), re.M)
            return match.group(1) if match else None

        for index in range(1, self.row.outputs):
            window = wait_until(lambda: output_window(index), 20)
            assert window, f"weston opened no window for its output {index} (see {self.artifacts})"
            self.xdotool("windowmove", window, str(index * SCREEN_WIDTH), "0")
            assert wait_until(lambda: (outer.geometry(window) or Rect(0, 0, 0, 0)).x == index * SCREEN_WIDTH, 5), \
                f"weston's window of output {index} did not move beside the first: {outer.geometry(window)}"
        return compositor

    # The pointer parks in the first output's corner, as the base class parks
    # it: the user works there, and weston places a new window on the output
    # of the keyboard's window or, before one has the keyboard, of the
    # pointer.


class Wlroots(Desktop):
    """A wlroots compositor (sway, labwc) on its headless backend, drawn with
    pixman (no GPU), one output of SCREEN_WIDTH x SCREEN_HEIGHT. sway
    refuses to run as root, and labwc runs as a user's session does: the
    compositor, the program and whatever talks to them run as the
    unprivileged user "nobody" (setpriv, no account added), with a HOME and
    an XDG_RUNTIME_DIR of that user's own. The headless backend has no seat
    devices: the keyboard and mouse are one client of the virtual keyboard
    and pointer protocols (wlinput), connected for the whole test;
    screenshots come through the screen-copy protocol (grim), with the
    pointer the compositor draws. With
    xwayland the program runs as an X11 client of the compositor's
    Xwayland, which takes the first free X display number (the tests run
    in a network and mount namespace of their own, with their own
    /tmp/.X11-unix; the lock files in /tmp are shared, and taken under the
    harness's display lock)."""

    places_windows = False
    # The headless backend draws its pointer into the output.
    draws_pointer = True
    USER = "nobody"
    log = "compositor.log"

    def __init__(self, artifacts, name):
        super().__init__(artifacts, name)
        entry = pwd.getpwnam(self.USER)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        for folder in (self.home, self.runtime):
            os.chown(folder, self.uid, self.gid)
        os.chmod(self.home, 0o700)
        self.xwayland = self.row.xwayland
        self.xwayland_display = None
        self.wlinput = None
        self.at = None
        self.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")

    def as_user(self, args):
        return [programs.path("setpriv"), f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", *args]

    def start(self):
        if self.xwayland:
            programs.path("Xwayland")
        with display_lock():
            self.start_bus()
            self.compositor = self.start_compositor()
            wait_until(lambda: self.wayland_socket() or self.compositor.poll() is not None, 20)
            assert self.wayland_socket(), f"{self.name} opened no Wayland socket within 20 s; it " \
                                          f"{self.compositor_state()} (see {self.artifacts})"
            self.env["WAYLAND_DISPLAY"] = self.wayland_socket()
            self.configure_output()
            if self.xwayland:
                self.xwayland_display = wait_until(self.find_xwayland_display, 20)
                assert self.xwayland_display, f"{self.name} started no Xwayland within 20 s (see {self.artifacts})"
        if self.xwayland:
            # Xwayland lets in only its own user's clients.
            self.x11 = X11(self.xwayland_display, self.program_env(), self.as_user)
        self.start_input()
        # Out of the way before any window shows.
        super().park_pointer()
        self.settle()

    def wayland_socket(self):
        """The name of the compositor's Wayland socket in the runtime folder,
        or None before it listens."""
        found = sorted(p.name for p in self.runtime.glob("wayland-*") if p.is_socket())
        return found[0] if found else None

    def start_compositor(self):
        raise NotImplementedError

    def configure_output(self):
        """Sets the output's size where the compositor's configuration
        cannot (once it listens)."""

    def find_xwayland_display(self):
        # wlroots starts Xwayland in a process it forks off and leaves (no
        # descendant of the compositor's), and says where once it is ready.
        log = (self.artifacts / self.log).read_text(errors="replace")
        ready = re.search(r"Starting Xwayland on (:\d+)", log)
        return ready.group(1) if ready and "Xserver is ready" in log else None

    def compositor_state(self):
        status = self.compositor.poll()
        return "still runs" if status is None else f"ended with status {status}"

    def start_input(self):
        binary = os.environ.get("QUORLITH_WLINPUT", "")
        assert binary and os.access(binary, os.X_OK), \
            f'QUORLITH_WLINPUT should name the tests\' virtual keyboard and mouse, but it is "{binary}"'
        with open(self.artifacts / "wlinput.log", "w") as errors:
            self.wlinput = subprocess.Popen(self.as_user([binary]), env=self.env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=errors, text=True, bufsize=1,
                                            start_new_session=True)
        self.processes.append(self.wlinput)
        ready = self.wlinput.stdout.readline().strip()
        assert ready == "ready", f"the virtual keyboard and mouse did not start: {ready!r} " \
                                 f"(see {self.artifacts / 'wlinput.log'})"
        self.input(f"extent {SCREEN_WIDTH} {SCREEN_HEIGHT}")

    def input(self, command):
        """Gives the virtual keyboard and mouse a command; returns once the
        compositor has handled it."""
        self.wlinput.stdin.write(command + "\n")
        self.wlinput.stdin.flush()
        answer = self.wlinput.stdout.readline().strip()
        assert answer == "ok", f"the virtual keyboard and mouse refused {command!r}: {answer or 'no answer'} " \
                               f"(see {self.artifacts / 'wlinput.log'})"

    # Keys come at the pace they come on the other desktops (xdotool's
    # --delay 40), a quick typist's: not all within a millisecond, as the
    # client can send them, faster than any hand.
    KEY_DELAY = 0.04

    def key(self, *keys):
        for i, key in enumerate(keys):
            if i:
                time.sleep(self.KEY_DELAY)
            self.input(f"key {key}")

    def type(self, text):
        for i, character in enumerate(text):
            if i:
                time.sleep(self.KEY_DELAY)
            self.input(f"type {character}")

    def pointer(self):
        return self.at

    def move_pointer(self, x, y):
        # The last step is one pixel long, as a hand's last motion is: a
        # window hears of a jump into it as an entry, and Xwayland gives its
        # X clients an entry at the window's corner before the button (sway
        # 1.7); a motion within the window carries the position.
        self.input(f"motion {x - 1 if x > 0 else x + 1} {y}")
        self.input(f"motion {x} {y}")
        self.at = (x, y)

    def click(self, x, y):
        self.move_pointer(x, y)
        self.press()
        self.release()

    def gesture(self, *steps):
        for step in steps:
            if step[0] == "move":
                self.move_pointer(*step[1:])
            elif step[0] == "click":
                self.press()
                self.release()
            elif step[0] == "sleep":
                time.sleep(step[1])
            else:
                self.input(f"key {step[1]}")

    def press(self):
        self.input("button press")

    def release(self):
        self.input("button release")

    def park_pointer(self):
        # Once the desktop runs, the pointer stays where the user's last
        # click left it (pointer_area leaves it out of the checks): moving
        # it over another window would give that window the keyboard
        # (sway's focus_follows_mouse, on by default).
        pass

    def capture(self, box=None):
        shot = subprocess.run(self.as_user(programs.command(["grim", "-t", "ppm", "-"])), env=self.env,
                              capture_output=True, timeout=10)
        assert shot.returncode == 0, f"grim took no screenshot: {shot.stderr.decode(errors='replace').strip()}"
        image = Image.open(io.BytesIO(shot.stdout))
        image.load()
        return image.crop(box) if box else image

    def program_env(self):
        env = dict(self.env)
        if self.xwayland:
            env.update(DISPLAY=self.xwayland_display, QT_QPA_PLATFORM="xcb")
            env.pop("WAYLAND_DISPLAY", None)
        else:
            # The protocol log, in the program's log.
            env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="1")
        return env

    def windows(self):
        """The compositor's windows, as its own tree tells: [{name, rect (the
        window and its borders), title (its title bar, or None), floating,
        fullscreen, focused (has the keyboard), urgent, shown (not hidden
        under another), pid}]."""
        raise NotImplementedError

    def describe(self):
        parts = []
        for w in self.windows():
            flags = [f for f in ("floating", "fullscreen", "focused", "urgent") if w[f]] + \
                ([] if w["shown"] else ["hidden"])
            parts.append(f"{w['name']!r} {w['rect']}{' ' + ' '.join(flags) if flags else ''}")
        return ", ".join(parts) or "none"


class Sway(Wlroots):
    """sway with a copy of the configuration Debian installs (its bar, its
    key bindings; the lines that export the environment to systemd left
    out), its output SCREEN_WIDTH x SCREEN_HEIGHT, Xwayland
    started at once with xwayland, else none."""

    def start_compositor(self):
        # Debian's wallpaper comes in a package of its own (sway-backgrounds):
        # a plain colour in its place.
        lines = [re.sub(r"^output \* bg .*", "output * bg #3f5f7f solid_color", line)
                 for line in Path("/etc/sway/config").read_text().splitlines()
                 if not line.strip().startswith("include ")]
        lines += [f"output HEADLESS-1 resolution {SCREEN_WIDTH}x{SCREEN_HEIGHT}",
                  f"xwayland {'force' if self.xwayland else 'disable'}"]
        config = self.artifacts / "sway.config"
        config.write_text("\n".join(lines) + "\n")
        return self.spawn(["sway", "-c", str(config), "-d"], self.log)

    def swaymsg(self, *args):
        socket = next(iter(sorted(self.runtime.glob("sway-ipc.*.sock"))), None)
        assert socket, f"sway has no IPC socket in {self.runtime}"
        result = subprocess.run(self.as_user(programs.command(["swaymsg", "-s", str(socket), "-r", *args])),
                                env=self.env, capture_output=True, text=True, timeout=10)
        assert result.returncode == 0, f"swaymsg {' '.join(args)} failed: {result.stderr.strip()}"
        return json.loads(result.stdout)

    def windows(self):
        found = []

        def walk(node, floating, workspace):
            if node.get("type") == "workspace":
                workspace = node["rect"]
            if node.get("pid") is not None:
                rect, deco = node["rect"], node["deco_rect"]
                # sway gives its title bar relative to the workspace.
                title = Rect(workspace["x"] + deco["x"], workspace["y"] + deco["y"], deco["width"], deco["height"]) \
                    if deco["height"] and workspace else None
                found.append({
                    "name": node.get("name") or "",
                    "rect": Rect(rect["x"], rect["y"], rect["width"], rect["height"]), "title": title,
                    "floating": floating, "fullscreen": node.get("fullscreen_mode", 0) != 0,
                    "focused": node.get("focused", False), "urgent": node.get("urgent", False),
                    "shown": node.get("visible", False), "pid": node["pid"],
                })
            for child in node.get("nodes", []):
                walk(child, floating, workspace)
            for child in node.get("floating_nodes", []):
                walk(child, True, workspace)

        walk(self.swaymsg("-t", "get_tree"), False, None)
        return found


class Labwc(Wlroots):
    """labwc in its default configuration (no rc.xml of the user's: labwc's
    built-in defaults, those of its labwc-config(5)), with a configuration
    folder of its own whose autostart draws a plain background (swaybg) as
    a user's session would, Debian's waybar as its panel, its output
    SCREEN_WIDTH x SCREEN_HEIGHT. With
    xwayland its Xwayland starts at once (xwaylandPersistence; by default
    labwc starts it when the first X client connects). labwc offers no
    window tree to ask (windows() is None): the checks read the screen, and
    through XWayland the X server's window facts."""

    def __init__(self, artifacts, name):
        super().__init__(artifacts, name)
        # labwc puts an X11 window where it asks to be (a position in its
        # size hints), a Wayland one where labwc will.
        self.places_windows = self.xwayland

    def start_compositor(self):
        config = self.home / "labwc"
        config.mkdir()
        core = "<core><xwaylandPersistence>yes</xwaylandPersistence></core>" if self.xwayland else ""
        (config / "rc.xml").write_text(f'<?xml version="1.0"?>\n<labwc_config>{core}</labwc_config>\n')
        # A wallpaper (a plain colour), as the autostart of labwc's
        # documentation starts one.
        (config / "autostart").write_text(f"{programs.path('swaybg')} -c '#3f5f7f' >/dev/null 2>&1 &\n")
        return self.spawn(["labwc", "-C", str(config), "-d"], self.log)

    def configure_output(self):
        # The headless backend makes its output 1280 x 720, and labwc's
        # configuration has no output settings: its size comes, as a user's
        # display settings give it, through the output-management protocol.
        mode = ["wlr-randr", "--output", "HEADLESS-1", "--custom-mode", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}"]
        subprocess.run(self.as_user(programs.command(mode)),
                       env=self.env, check=True, capture_output=True, timeout=10)
        assert wait_until(lambda: self.capture().size == (SCREEN_WIDTH, SCREEN_HEIGHT), 10, interval=0.1), \
            f"labwc's output did not become {SCREEN_WIDTH}x{SCREEN_HEIGHT}: it is {self.capture().size}"

    # The panel's strip at the top of the screen (waybar's height in
    # Debian's configuration).
    PANEL = Rect(0, 0, SCREEN_WIDTH, 30)

    def start(self):
        super().start()
        # The panel the autostart of labwc's documentation starts too
        # (waybar, with Debian's configuration, in the layer under the
        # windows), started once the wallpaper shows so that the screen
        # tells when it is there.
        before = self.screenshot("wallpaper")
        self.spawn(["waybar"], "waybar.log")
        assert wait_until(lambda: self.screenshot("panel").diff(before, 0, self.PANEL) >= self.PANEL.w * 4, 20,
                          interval=0.2), f"waybar showed no panel at the top of the screen within 20 s " \
                                         f"(see {self.artifacts / 'waybar.log'})"
        self.settle()

    def park_pointer(self):
        # labwc gives the keyboard only on a click (followMouse is off by
        # default): the pointer may go to the corner, as on the X11 desktops.
        Desktop.park_pointer(self)

    def windows(self):
        return None

    def describe(self):
        return Desktop.describe(self)


KINDS = {
    "x11": X11Desktop,
    "xephyr": XephyrDesktop,
    "weston": Weston,
    "mutter": Mutter,
    "kwin-wayland": KWinWayland,
    "sway": Sway,
    "labwc": Labwc,
}


def desktop(name, artifacts):
    """The desktop of the matrix named name, not yet started; its screenshots
    and logs go to artifacts."""
    row = matrix.DESKTOPS[name]
    kind = TwoOutputWeston if row.kind == "weston" and row.outputs > 1 else KINDS[row.kind]
    return kind(artifacts, name)
