"""The program under test and its "Pattern Maker" dialog, driven from the
keyboard as a user drives it.

The dialog opens with the focus on "Ready!". Its tab order: the X function
group, the Y function group and the type group (each one stop), the drawing
width, "Radius from center", "Circle Radius", the red, green and blue
sliders, "Pi", the frequency, "Radius from Center" (the radius's growth),
"Line Type is bound" and "Ready!". A text box reached with Tab has its text
selected, so typing replaces it.
"""

import re
import subprocess
import time
from pathlib import Path

import numpy as np

from harness.matrix import NO_KEYBOARD_OVER_FULL_SCREEN, QUIET_WINDOWS_BELOW_FOCUS
from harness.processes import stop_process
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect, dark_text, face_colour, is_red
from harness.waits import wait_until
from harness.x11 import wait_active, wait_no_window, wait_window

# How long start-up may take until the canvas shows: the splash alone stays
# three seconds, and a loaded machine is slow to start a client.
START_TIMEOUT = 20

# Where a click reaches the canvas: away from the patterns the tests draw
# around the screen's centre and from where any desktop puts the dialog.
CANVAS_CLICK = (SCREEN_WIDTH - 60, SCREEN_HEIGHT - 60)

# Screen coordinates are twips / 15.
TWIPS_PER_PIXEL = 15
# A ring that does not grow: radius 2000 twips, 133.3 pixels, around the
# screen's centre; the centres of its pixels lie RING_LEAST to RING_MOST
# pixels from there.
RING_TWIPS = 2000
RING_LEAST, RING_MOST = 131.5, 135.5

# The splash's picture, 5745 x 5610 twips.
SPLASH_WIDTH, SPLASH_HEIGHT = 383, 374


# wl_shm_pool.create_buffer(new id, offset, width, height, stride, format)
# in a protocol log; libwayland 1.23 and later write an object as
# interface#id, earlier ones as interface@id.
CREATE_BUFFER = re.compile(r"wl_shm_pool[@#]\d+\.create_buffer\(new id wl_buffer[@#]\d+, \d+, (\d+), (\d+),")
# A surface's request for a frame callback, the callback's answer (an event:
# no "->" before it; the log's time is padded with blanks to seven digits)
# and the surface's end.
SURFACE_FRAME = re.compile(r"-> wl_surface[@#](\d+)\.frame\(new id wl_callback[@#](\d+)\)")
CALLBACK_DONE = re.compile(r"^\[\s*[\d.]+\]\s+wl_callback[@#](\d+)\.done\(")
LOG_TIME = re.compile(r"^\[\s*([\d.]+)\]")
SURFACE_DESTROY = re.compile(r"-> wl_surface[@#](\d+)\.destroy\(\)")


class Program:
    """The quorlith binary, started on a desktop, with the desktop's
    environment and, where given, another PATH and more variables (env).
    Its output goes to program-N.log in the artifacts; args are its
    command-line arguments (it takes none, and must ignore them)."""

    def __init__(self, desktop, binary, number, path=None, env=None, args=()):
        self.desktop = desktop
        # The program's file (the process may start through the desktop's
        # user switch, which then becomes the program).
        self.binary = binary
        program_env = desktop.program_env()
        if path is not None:
            program_env["PATH"] = str(path)
        env = dict(program_env, **(env or {}))
        self.log = desktop.artifacts / f"program-{number}.log"
        with open(self.log, "w") as out:
            self.process = subprocess.Popen(desktop.as_user([binary, *args]), env=env, stdout=out,
                                            stderr=subprocess.STDOUT,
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
        stop_process(self.process)

    def buffer_sizes(self):
        """(width, height) of every shared-memory buffer the program has made
        so far, in order, as its protocol log tells (a Wayland client: the
        desktop sets WAYLAND_DEBUG)."""
        return [(int(w), int(h)) for w, h in CREATE_BUFFER.findall(self.log.read_text(errors="replace"))]

    def surface_ends(self):
        """(surfaces destroyed, [(the log's line, milliseconds since the
        callback was asked for) for each surface destroyed while a frame
        callback it asked for had no answer yet]), as the protocol log
        tells (a Wayland client: the desktop sets WAYLAND_DEBUG)."""
        waiting, destroyed, unanswered = {}, 0, []
        for line in self.log.read_text(errors="replace").splitlines():
            stamp = LOG_TIME.match(line)
            if match := SURFACE_FRAME.search(line):
                waiting[match.group(2)] = (match.group(1), float(stamp.group(1)) if stamp else None)
            elif match := CALLBACK_DONE.search(line):
                waiting.pop(match.group(1), None)
            elif match := SURFACE_DESTROY.search(line):
                destroyed += 1
                left = [callback for callback, (surface, _) in waiting.items() if surface == match.group(1)]
                if left:
                    asked = waiting[left[0]][1]
                    age = float(stamp.group(1)) - asked if stamp and asked is not None else None
                    unanswered.append((line.strip(), age))
                for callback in left:
                    del waiting[callback]
        return destroyed, unanswered

    def cpu_ticks(self):
        """Processor time used so far (user and system), in clock ticks."""
        fields = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])


class KeyProbe:
    """Another program the user works in (QUORLITH_KEYPROBE): a blue window
    that writes each character typed into it ("key a") and each change of
    its focus to keyprobe.log in the artifacts; its other output goes to
    keyprobe-errors.log (a second probe's: keyprobe-2.log and
    keyprobe-2-errors.log). With full_screen its window goes full screen."""

    COLOUR = (0, 0, 255)

    def __init__(self, desktop, binary, full_screen=False):
        # A second probe keeps its own logs beside the first's.
        name = "keyprobe" if not (desktop.artifacts / "keyprobe.log").exists() else "keyprobe-2"
        self.log = desktop.artifacts / f"{name}.log"
        args = [binary, "--full-screen"] if full_screen else [binary]
        with open(self.log, "w") as out, open(desktop.artifacts / f"{name}-errors.log", "w") as errors:
            self.process = subprocess.Popen(desktop.as_user(args), env=desktop.program_env(), stdout=out, stderr=errors,
                                            stdin=subprocess.DEVNULL, start_new_session=True)

    def lines(self):
        return self.log.read_text().splitlines()

    def typed(self):
        """The characters typed into it so far."""
        return "".join(line[4:] for line in self.lines() if line.startswith("key "))

    def stop(self):
        stop_process(self.process)


def key_probe_area(shot):
    """The rectangle of the key probe's blue on the screen, or None."""
    mask, _, _ = shot.matches(KeyProbe.COLOUR, 8)
    columns, rows = np.nonzero(mask.sum(axis=0) >= 50)[0], np.nonzero(mask.sum(axis=1) >= 50)[0]
    if len(columns) < 50 or len(rows) < 50:
        return None
    return Rect(int(columns.min()), int(rows.min()), int(np.ptp(columns)) + 1, int(np.ptp(rows)) + 1)


def key_probe_point_outside(shot, area, splash):
    """A point of the probe's blue, at least 10 px inside its area, that the
    splash does not cover."""
    mask, _, _ = shot.matches(KeyProbe.COLOUR, 8)
    ys, xs = np.nonzero(mask)
    inside = (xs >= area.x + 10) & (xs < area.right - 10) & (ys >= area.y + 10) & (ys < area.bottom - 10)
    clear = ~((xs >= splash.x - 10) & (xs < splash.right + 10) & (ys >= splash.y - 10) & (ys < splash.bottom + 10))
    keep = inside & clear
    if not keep.any():
        return None
    i = int(np.argmax(keep))
    return int(xs[i]), int(ys[i])


def splash_beside_key_probe(desktop, quorlith, keyprobe):
    """The key probe shown, then the program started, and its splash seen on
    the screen: (probe, program, seen_at, point), where seen_at is the moment
    (time.monotonic()) the splash was first seen and point a spot of the
    probe's blue that the splash leaves clear, for the user's click."""
    probe = keyprobe()
    area = wait_until(lambda: key_probe_area(desktop.screenshot("key-probe")), START_TIMEOUT, interval=0.2)
    assert area, f"the key probe's window did not show ({desktop.screenshot('no-key-probe').path})"
    program = quorlith()
    seen = []

    def splash_showing():
        shot = desktop.screenshot("splash")
        rect = find_splash_picture(shot)
        if rect:
            seen[:] = [time.monotonic(), shot, rect]
        return rect

    assert wait_until(splash_showing, START_TIMEOUT, interval=0.1), \
        f"no splash showed ({desktop.screenshot('no-splash').path}); the program {program.state()}"
    seen_at, shot, splash = seen
    point = key_probe_point_outside(shot, key_probe_area(shot) or area, splash)
    assert point, f"the splash {splash} covers all of the key probe ({shot.path})"
    return probe, program, seen_at, point


# --- what the program shows -----------------------------------------------------


def find_splash_picture(shot):
    """The splash's picture on the screen: the black square around the red
    disc, found by walking out from the disc's bounding box's top left
    corner (black, the disc being round) until the black ends, which it
    does at the frame. None while no disc shows."""
    red = is_red(shot.pixels) & (shot.pixels[..., 0] >= 64)
    # The disc is widest in the row with the most red, and tallest in the
    # column with the most (red elsewhere on the desktop, such as a
    # taskbar's, is not in them).
    row, column = int(red.sum(axis=1).argmax()), int(red.sum(axis=0).argmax())
    across, down = np.nonzero(red[row])[0], np.nonzero(red[:, column])[0]
    if len(across) < 100 or len(down) < 100:
        return None
    left, right, top = int(across.min()), int(across.max()), int(down.min())
    black = np.all(shot.pixels == 0, axis=2)

    def walk(x, y, dx, dy):
        while 0 <= x + dx < shot.width and 0 <= y + dy < shot.height and black[y + dy, x + dx]:
            x, y = x + dx, y + dy
        return x if dx else y

    x0 = walk(left + 3, top + 3, -1, 0)
    y0 = walk(x0 + 3, top + 3, 0, -1)
    x1 = walk(right - 3, top + 3, 1, 0)
    y1 = walk(x0 + 3, top + 3, 0, 1)
    return Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1)


class CanvasWatch:
    """Screenshots of the desktop (named name) while it waits for the canvas."""

    def __init__(self, desktop, name):
        self.desktop, self.name, self.last_face = desktop, name, None

    def showing(self):
        """(shot, face colour) once the canvas's face colour covers most of
        the screen, the same colour as in the last shot (a compositor that
        fades windows in shows them lighter or darker for a few frames);
        None before."""
        shot = self.desktop.screenshot(self.name)
        face, _ = face_colour(shot)
        steady, self.last_face = face == self.last_face, face
        if face is None or not steady or shot.count(face, 0) < SCREEN_WIDTH * SCREEN_HEIGHT // 3:
            return None
        return shot, face


def wait_dialog_over_canvas(desktop, program, active=True):
    """The canvas in its face colour with the dialog on it: the face colour
    covers most of the screen and the dialog's captions show dark text; and,
    unless active is false, the dialog the active window where the window
    manager says which one is."""
    canvas = CanvasWatch(desktop, "dialog")

    def shown():
        found = canvas.showing()
        return found if found and dark_text(found[0]) > 1000 else None

    found = wait_until(shown, START_TIMEOUT, interval=0.2)
    assert found, f"the canvas with the dialog on it did not show; the program {program.state()} " \
                  f"({desktop.screenshot('no-dialog').path})"
    if desktop.x11:
        dialog = desktop.x11.window_named("Pattern Maker")
        assert dialog, "no X11 window is named \"Pattern Maker\""
        # It opens at the size it asked for, not one the window system
        # made up (such as the toolkit's default 640 x 480, which a window
        # mapped before its size is known gets).
        inside, asked = desktop.x11.geometry(dialog), desktop.x11.requested_size(dialog)
        assert asked and inside and (inside.w, inside.h) == asked, \
            f"the dialog's inside is {inside}, but it asked for {asked} ({found[0].path})"
        # Keys are typed once the window manager says the dialog is active.
        if active and not desktop.has(NO_KEYBOARD_OVER_FULL_SCREEN):
            wait_active(desktop.x11, dialog)
    if active:
        click_into(desktop, "Pattern Maker")
    return found


def title_bar_point(window, windows):
    """Where the user clicks on the window's title bar: on its middle row,
    as near its middle as no other floating window lies there, under or
    over it. Where windows over a full-screen one overlap, sway before 1.10
    gives a click to the one that opened first, even under another (it
    looks for the window under the pointer from the oldest up), so a click
    on a part that another window shares may go to that other window."""
    title = window["title"]
    y = int(title.centre[1])

    def area(w):
        top = w["title"].y if w["title"] else w["rect"].y
        return Rect(w["rect"].x, top, w["rect"].w, w["rect"].bottom - top)

    others = [area(w) for w in windows if w["floating"] and w["shown"] and w["rect"] != window["rect"]]
    free = [x for x in range(title.x + 4, title.right - 4)
            if not any(a.x <= x < a.right and a.y <= y < a.bottom for a in others)]
    middle = int(title.centre[0])
    return (min(free, key=lambda x: abs(x - middle)) if free else middle), y


def click_into(desktop, name):
    """Where the desktop gives a window over the full-screen canvas no
    keyboard (NO_KEYBOARD_OVER_FULL_SCREEN), the user clicks into the window
    titled name once, on its title bar, before typing there; returns once the
    compositor says the window has the keyboard. Elsewhere nothing."""
    if not desktop.has(NO_KEYBOARD_OVER_FULL_SCREEN):
        return
    window = wait_until(lambda: desktop.window(name), 5, interval=0.1)
    assert window, f"the compositor has no window titled {name!r}; it has {desktop.describe()}"
    assert window["shown"] and window["title"], \
        f"the window {name!r} should show with a title bar, but the compositor has it as {window}"
    x, y = title_bar_point(window, desktop.windows())
    desktop.click(x, y)
    assert wait_until(lambda: (desktop.window(name) or {}).get("focused"), 5, interval=0.1), \
        f"a click on the title bar of {name!r} at ({x}, {y}) gave it no keyboard; the compositor has " \
        f"{desktop.describe()} ({desktop.screenshot('click-into-' + name.replace(' ', '-')).path})"


def wait_quiet_dialog_over_canvas(desktop, program):
    """The canvas and the dialog opened without the keyboard, while another
    program has it. Where the desktop stacks such windows below the one
    with the keyboard (QUIET_WINDOWS_BELOW_FOCUS), that window may cover
    the dialog: there the canvas shows in its face colour and the window
    manager's stack has the dialog over the canvas and under the active
    window; come_back_to_dialog then shows it as the user finds it."""
    if not desktop.has(QUIET_WINDOWS_BELOW_FOCUS):
        return wait_dialog_over_canvas(desktop, program, active=False)
    x11 = desktop.x11
    watch, stack = CanvasWatch(desktop, "quiet-dialog"), []

    def opened():
        found = watch.showing()
        if not found:
            return None
        shot = found[0]
        canvas, dialog, active = x11.window_named("Form1"), x11.window_named("Pattern Maker"), x11.active_window()
        stack[:] = x11.stacking()
        if None in (canvas, dialog, active) or active in (canvas, dialog) or not {canvas, dialog, active} <= set(stack):
            return None
        return shot if stack.index(canvas) < stack.index(dialog) < stack.index(active) else None

    shot = wait_until(opened, START_TIMEOUT, interval=0.2)
    assert shot, f"the canvas with the dialog over it and under the active window (the matrix says " \
                 f"{desktop.name} has the policy \"{QUIET_WINDOWS_BELOW_FOCUS}\") did not show; the stack from " \
                 f"the bottom is {[x11.name(w) for w in stack]}, {x11.focus()}; the program {program.state()} " \
                 f"({desktop.screenshot('no-quiet-dialog').path})"
    return shot


def come_back_to_dialog(desktop, program):
    """The user comes back to the program: a click on the canvas brings the
    dialog in front, with the keyboard."""
    desktop.click(*CANVAS_CLICK)
    return wait_dialog_over_canvas(desktop, program)


# Pixels a span of time must change for a pattern to count as clearly
# changing over it, and the longest span tried: a pattern that changes
# nothing in it is stuck.
CLEAR_CHANGE = 100
LONGEST_SPAN = 8.0


def change_span(desktop, name, areas=(), shortest=0.25):
    """(span, (first, then)): the shortest span of time, from shortest
    doubling up to LONGEST_SPAN, over which the screen outside the
    rectangles of areas changes ten times CLEAR_CHANGE pixels, and the two
    screenshots that span apart (the longest span's when none does). A
    pattern that stands still over that span is stopped, not slow."""
    span = shortest
    while True:
        pair = desktop.shots_apart(name, span)
        if pair[1].diff_outside(pair[0], areas) >= 10 * CLEAR_CHANGE or span >= LONGEST_SPAN:
            return span, pair
        span *= 2


# --- the dialog -------------------------------------------------------------------

# Tabs from "Ready!" to "Radius from center", from there to "Radius from
# Center", and from there back to "Ready!".
TABS_TO_RADIUS, TABS_TO_GROWTH, TABS_TO_READY = 3, 5, 6


def type_radius_and_growth(desktop, radius, growth):
    """From "Ready!" (the focus when the dialog opens): types the radius
    into "Radius from center" and the growth into "Radius from Center", and
    goes back to "Ready!" (Tabs alone)."""
    desktop.key(*["Tab"] * TABS_TO_RADIUS)
    desktop.type(str(radius))
    desktop.key(*["Tab"] * TABS_TO_GROWTH)
    desktop.type(str(growth))
    desktop.key(*["Tab"] * TABS_TO_READY)


def type_ring_and_ready(desktop, *then):
    """The ring that does not grow (RING_TWIPS, growth 0) typed from
    "Ready!", then Space on "Ready!"; the keys given follow the Space at
    once, as fast as the keys before it."""
    type_radius_and_growth(desktop, RING_TWIPS, 0)
    desktop.screenshot("values-typed")
    desktop.key("space", *then)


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
