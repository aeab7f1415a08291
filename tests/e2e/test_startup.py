"""Start-up on Xvfb with openbox: the splash, then the canvas.

The splash is the first window to show, centred, 5745 x 5610 twips (383 x
374 pixels at 15 twips per pixel) inside a plain frame with no title bar,
kept out of the taskbar, showing its picture (a red disc on black with white
text under it). It stays three seconds from when it first shows on the
screen, and the canvas follows then, whether or not a key closed the splash
early; only a key that types a character closes it. The wait keeps no
processor busy. The canvas is a borderless window named
"Form1" over the whole screen at (0, 0), kept out of the taskbar, in the
toolkit's light grey face colour everywhere until a run clears it.

The program takes no arguments: the toolkit's own options given to it
change nothing. Started where no window system can be reached it says so in
one line and ends with status 1, leaving no core file; where one platform
of the toolkit's list cannot start, the next one is used.
"""

import os
import resource
import subprocess
import threading
import time

import numpy as np
import pytest
from PIL import ImageGrab

from harness import matrix
from harness.program import SPLASH_HEIGHT, SPLASH_WIDTH, START_TIMEOUT, start_to_canvas, wait_dialog_over_canvas
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect, face_mask, is_face, is_red
from harness.waits import holds_for, wait_until
from harness.x11 import MapWatch, wait_window

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

# The splash stays three seconds from when it shows on the screen, and the
# canvas shows when they are over, both to within this much.
SPLASH_SECONDS, SPLASH_TOLERANCE = 3.0, 0.3
# Where the centred splash's picture lies on the screen.
SPLASH_AREA = Rect((SCREEN_WIDTH - SPLASH_WIDTH) // 2, (SCREEN_HEIGHT - SPLASH_HEIGHT) // 2, SPLASH_WIDTH,
                   SPLASH_HEIGHT)


# --- what the screen shows, and when -------------------------------------------


def what_shows(pixels):
    """What a screenshot shows, read from every fourth row and column of its
    pixels: "splash" while a good part of the splash's red disc shows in
    its place (a fifth of the disc's bright red), "canvas" while the light
    grey face colour covers most of the screen (the dialog on it shares the
    colour), else "other"."""
    step = 4
    area = pixels[SPLASH_AREA.y // step:SPLASH_AREA.bottom // step,
                  SPLASH_AREA.x // step:SPLASH_AREA.right // step].astype(np.int16)
    if int((is_red(area) & (area[..., 0] >= 64)).sum()) >= 500:
        return "splash"
    return "canvas" if face_mask(pixels).mean() >= 0.5 else "other"


class ScreenTimeline:
    """Watches the screen from a thread of its own while the test goes on:
    one screenshot after the other (a few milliseconds each on Xvfb), each
    noted with what it shows and the span of time in which it was taken
    (the X server copies the screen at one moment between the request and
    the reply). The shots on either side of every change are saved in the
    artifacts.

    The timeline fixture starts it before the program; stop() ends it,
    after which change_to(what) and change_from(what, after) say between
    which two moments the screen began to show something."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.frames = []  # (asked, got, what)
        self.kept = {}  # frame number: image
        self.error = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)

    def start(self):
        self.thread.start()
        assert wait_until(lambda: self.frames or self.error, 5), "no screenshot of the desktop came within 5 s"

    def stop(self):
        if self.stopping.is_set():
            return
        self.stopping.set()
        self.thread.join(10)
        for number, image in sorted(self.kept.items()):
            asked, _, what = self.frames[number]
            image.save(self.desktop.artifacts / f"timeline-{number:04d}-{asked - self.frames[0][0]:07.3f}s-{what}.png",
                       compress_level=1)
        widths = [got - self.frames[n - 1][0] for n, (_, got, _) in enumerate(self.frames) if n]
        print(f"screen timeline: {len(self.frames)} shots, a change placed to within {np.median(widths) * 1000:.0f} "
              f"ms (median), {max(widths) * 1000:.0f} ms at most; "
              + ", ".join(f"{what} from shot {n}" for n, what in self.changes()))
        assert self.error is None, f"watching the screen failed: {self.error!r}"

    def watch(self):
        previous = None
        try:
            while not self.stopping.is_set():
                asked = time.monotonic()
                image = ImageGrab.grab(xdisplay=self.desktop.input_display)
                got = time.monotonic()
                what = what_shows(np.asarray(image)[::4, ::4])
                if self.frames and what != self.frames[-1][2]:
                    self.kept[len(self.frames) - 1] = previous
                    self.kept[len(self.frames)] = image
                self.frames.append((asked, got, what))
                previous = image
                # Room for the other threads and processes.
                self.stopping.wait(0.005)
        except Exception as error:  # reported by __exit__
            self.error = error

    def changes(self):
        """[(frame number, what)]: where what the screen shows changes."""
        return [(n, f[2]) for n, f in enumerate(self.frames) if n == 0 or f[2] != self.frames[n - 1][2]]

    def change_to(self, what, after=0):
        """(earliest, latest): the screen began to show what, for the first
        time from frame after on, after the last shot without it was asked
        for and before the first shot with it came. None when it never did
        or showed already in the first shot (it began before the watch)."""
        for n, seen in self.changes():
            if n > after and seen == what:
                return self.frames[n - 1][0], self.frames[n][1], n
        return None

    def change_from(self, what, after):
        """(earliest, latest, frame number): the first time from frame after
        on that the screen stopped showing what, like change_to."""
        for n, seen in self.changes():
            if n > after and seen != what:
                return self.frames[n - 1][0], self.frames[n][1], n
        return None

    def shown_times(self, what):
        """How many times the screen began to show what."""
        return sum(1 for _, seen in self.changes() if seen == what)


@pytest.fixture
def timeline(desktop):
    """The screen, watched from before the program starts."""
    watch = ScreenTimeline(desktop)
    watch.start()
    yield watch
    watch.stop()


def find_splash(x11, program):
    """The splash: the program's managed window whose caption (WM_NAME) is
    empty. (The toolkit names such a window after the program in
    _NET_WM_NAME, which a title bar would show; the splash has none.)"""
    for window in x11.client_list():
        if x11.prop(window, "_NET_WM_PID") == str(program.pid) and not x11.prop(window, "WM_NAME") \
                and x11.viewable(window):
            return window
    return None


@pytest.fixture
def maps(desktop):
    """The X server's maps and unmaps of top-level windows, watched from
    before the program starts."""
    watch = MapWatch(desktop.x11, desktop.artifacts / "maps.log")
    yield watch
    watch.stop()


def expect_three_seconds_by_maps(maps, splash_frame, canvas_frame, how, key_pressed=None):
    """The same three seconds as the X server tells them: the splash's
    window (its frame) mapped once, unmapped three seconds later (or, after
    a key, at once), and the canvas's mapped three seconds after the
    splash's, each within the tolerance. These moments are when the events
    reached the tests, a few milliseconds after the server made them."""
    least_wanted, most_wanted = SPLASH_SECONDS - SPLASH_TOLERANCE, SPLASH_SECONDS + SPLASH_TOLERANCE
    shown, gone = maps.moments("map", splash_frame), maps.moments("unmap", splash_frame)
    canvas = maps.moments("map", canvas_frame)
    assert len(shown) == 1 and gone and canvas, \
        f"{how}: the X server should map the splash once, unmap it and map the canvas, but it mapped the splash at " \
        f"{shown}, unmapped it at {gone} and mapped the canvas at {canvas} ({maps.log.name})"
    stayed, followed = gone[0] - shown[0], canvas[0] - shown[0]
    print(f"{how}: by the X server's events the splash stayed {stayed:.3f} s, "
          f"the canvas came {followed:.3f} s after it")
    if key_pressed is None:
        assert least_wanted <= stayed <= most_wanted, \
            f"{how}: the splash should stay {SPLASH_SECONDS} s (within {SPLASH_TOLERANCE} s) from its map, but the X " \
            f"server unmapped it {stayed:.3f} s after"
    else:
        assert gone[0] > key_pressed and stayed < least_wanted, \
            f"{how}: the key should close the splash early, but the X server unmapped it {stayed:.3f} s after its " \
            f"map, the key pressed {key_pressed - shown[0]:.3f} s after the map"
    assert least_wanted <= followed <= most_wanted, \
        f"{how}: the canvas should map {SPLASH_SECONDS} s (within {SPLASH_TOLERANCE} s) after the splash, but it " \
        f"mapped {followed:.3f} s after"


def start_to_splash(desktop, quorlith):
    """Starts the program and waits for the splash, which must come before
    the canvas. Returns the program, the splash and when it was seen."""
    x11 = desktop.x11
    program = quorlith()
    splash = wait_until(lambda: find_splash(x11, program), START_TIMEOUT)
    seen = time.monotonic()
    assert splash, f"no splash appeared; windows: {x11.window_names()}; program {program.state()}"
    assert not x11.windows_named("Form1"), "the canvas showed together with the splash, not after it"
    print(f"splash {splash:#x} seen {seen - program.started:.3f} s after the start")
    return program, splash, seen


def expect_canvas_after_wait(desktop, program, splash, how):
    """The canvas comes, with the splash gone and the dialog following."""
    x11 = desktop.x11
    assert wait_until(lambda: x11.windows_named("Form1"), START_TIMEOUT), f"{how}: the canvas did not show"
    assert not x11.viewable(splash), f"{how}: the splash is still there with the canvas"
    wait_window(x11, "Pattern Maker", 5)
    assert program.running(), f"{how}: with the canvas shown, the program {program.state()}"


def seconds_between(first, then):
    """(least, most): the seconds from one change of the screen to a later
    one, each known to lie between its (earliest, latest) moments."""
    return then[0] - first[1], then[1] - first[0]


def expect_three_seconds(timeline, how, key_pressed=None):
    """The screen showed the splash once, and the canvas three seconds after
    the splash first showed on it. Without a key the splash went with the
    three seconds; a key pressed at the moment key_pressed closed it then,
    before them.

    A change of the screen is known to lie between the last shot without it
    being asked for and the first shot with it arriving, some 15 ms apart
    here (50 ms when the machine is busy; the timeline prints them). A span
    between two changes is therefore known as a range, (least, most), and
    the whole range must lie within three seconds give or take the
    tolerance: a splash that goes at 2.5 s is at most 2.5 s and two such
    intervals long, under 2.7 s, and one that stays 3.5 s at least 3.5 s
    less two intervals, over 3.3 s; a measurement too coarse to tell fails
    too. The
    tolerance leaves room for what the program's three seconds do not count:
    the window manager's mapping of the splash and its first paint before
    it shows, and the unmapping after it (tens of milliseconds on Xvfb)."""
    least_wanted, most_wanted = SPLASH_SECONDS - SPLASH_TOLERANCE, SPLASH_SECONDS + SPLASH_TOLERANCE
    shown = timeline.change_to("splash")
    assert shown, f"{how}: the screen never showed the splash where it belongs after the watch began"
    assert timeline.shown_times("splash") == 1, \
        f"{how}: the splash should show once, but it showed {timeline.shown_times('splash')} times " \
        f"(timeline shots in {timeline.desktop.artifacts})"
    earliest_canvas = timeline.change_to("canvas")
    assert earliest_canvas and earliest_canvas[2] > shown[2], \
        f"{how}: the canvas should show only after the splash (timeline shots in {timeline.desktop.artifacts})"
    gone = timeline.change_from("splash", shown[2])
    assert gone, f"{how}: the splash never went from the screen"
    least, most = seconds_between(shown, gone)
    print(f"{how}: the splash showed for {least:.3f} to {most:.3f} s; shot {shown[2]} first showed it, "
          f"shot {gone[2]} no more")
    if key_pressed is None:
        assert least_wanted <= least and most <= most_wanted, \
            f"{how}: the splash should stay {SPLASH_SECONDS} s (within {SPLASH_TOLERANCE} s) from when it first " \
            f"showed on the screen, but it stayed {least:.3f} to {most:.3f} s (timeline shots " \
            f"{shown[2]} and {gone[2]} in {timeline.desktop.artifacts})"
    else:
        assert gone[1] > key_pressed and most < least_wanted, \
            f"{how}: the key should close the splash early, but it showed for {least:.3f} to {most:.3f} s, " \
            f"the key being pressed {key_pressed - shown[1]:.3f} s after it showed"
    least, most = seconds_between(shown, earliest_canvas)
    print(f"{how}: the canvas showed {least:.3f} to {most:.3f} s after the splash")
    assert least_wanted <= least and most <= most_wanted, \
        f"{how}: the canvas should show {SPLASH_SECONDS} s (within {SPLASH_TOLERANCE} s) after the splash first " \
        f"showed on the screen, but it showed {least:.3f} to {most:.3f} s after it (timeline shots " \
        f"{shown[2]} and {earliest_canvas[2]} in {timeline.desktop.artifacts})"


def test_splash_then_canvas(desktop, maps, timeline, quorlith):
    x11 = desktop.x11
    program, splash, _ = start_to_splash(desktop, quorlith)
    splash_frame = x11.top_level(splash)

    # Its frame, place and picture first, while it surely shows. A plain
    # frame, as wide on every side, no title bar: the window manager's
    # frame, or one the splash draws around its picture itself, or both.
    extents = x11.frame_extents(splash) or (0, 0, 0, 0)
    assert len(set(extents)) == 1, \
        f"the splash's frame should be as wide on every side, but it is (left, right, top, bottom) {extents}"
    assert "_NET_WM_STATE_SKIP_TASKBAR" in x11.prop_items(splash, "_NET_WM_STATE"), \
        f"the splash should be kept out of the taskbar; _NET_WM_STATE: {x11.prop(splash, '_NET_WM_STATE')}"
    window = x11.geometry(splash)
    own = (window.w - SPLASH_WIDTH) // 2
    assert (window.w - SPLASH_WIDTH, window.h - SPLASH_HEIGHT) == (2 * own, 2 * own) and own in (0, 1), \
        f"the splash's inside should be its {SPLASH_WIDTH}x{SPLASH_HEIGHT} picture, with a frame of its own " \
        f"of at most a pixel, but it is {window}"
    frame = extents[2] + own
    assert 1 <= frame <= 4, f"the splash should have a thin frame and no title bar, but its frame is {frame} px"
    inside = Rect(window.x + own, window.y + own, SPLASH_WIDTH, SPLASH_HEIGHT)
    # Centred: its picture lies as far from the left as from the right edge
    # of the screen, and from the top as from the bottom, to a pixel.
    assert abs(2 * inside.x + SPLASH_WIDTH - SCREEN_WIDTH) <= 1, \
        f"the splash should be centred across the screen, but its picture starts at x = {inside.x}"
    assert abs(2 * inside.y + SPLASH_HEIGHT - SCREEN_HEIGHT) <= 1, \
        f"the splash should be centred down the screen, but its picture starts at y = {inside.y}"

    shot = desktop.screenshot("splash")

    # The processor time the program takes while it waits, against the time
    # on the clock, measured in the middle of the wait.
    ticks_before, clock_before = program.cpu_ticks(), time.monotonic()
    time.sleep(1)
    ticks_after, clock_after = program.cpu_ticks(), time.monotonic()
    cpu = (ticks_after - ticks_before) / os.sysconf("SC_CLK_TCK")
    wall = clock_after - clock_before
    print(f"while waiting, the program used {cpu:.2f} s of processor time in {wall:.3f} s")
    assert cpu < wall / 3, f"the program used {cpu:.2f} s of processor time during {wall:.2f} s of the splash's wait"

    # The frame shows: the pixels around the picture stand out from its
    # black.
    around = [shot.pixel(x, y) for x in range(inside.x - 1, inside.right + 1) for y in (inside.y - 1, inside.bottom)]
    around += [shot.pixel(x, y) for y in range(inside.y, inside.bottom) for x in (inside.x - 1, inside.right)]
    dark = sum(1 for rgb in around if max(rgb) <= 40)
    assert dark == 0, f"{dark} of the {len(around)} pixels around the splash's picture are dark: its frame does " \
                      f"not show ({shot.path})"

    # The picture: black at the corners; a red disc, centred across, round
    # (as tall as wide, with its bounding box's corners dark); white text
    # under it.
    for x, y in ((3, 3), (SPLASH_WIDTH - 4, 3), (3, SPLASH_HEIGHT - 4), (SPLASH_WIDTH - 4, SPLASH_HEIGHT - 4)):
        seen = shot.pixel(inside.x + x, inside.y + y)
        assert max(seen) <= 16, f"the splash should be black at ({x}, {y}), but it is {seen} ({shot.path})"
    xs, ys, rgb = shot.lit((0, 0, 0), 0, inside)
    xs, ys = xs - inside.x, ys - inside.y
    red = is_red(rgb)
    assert red.sum() > 0, f"the splash shows no red ({shot.path})"
    disc_left, disc_right = int(xs[red].min()), int(xs[red].max())
    disc_top, disc_bottom = int(ys[red].min()), int(ys[red].max())
    print(f"splash: {int(red.sum())} red pixels from ({disc_left}, {disc_top}) to ({disc_right}, {disc_bottom})")
    disc_width, disc_height = disc_right - disc_left + 1, disc_bottom - disc_top + 1
    assert disc_width >= SPLASH_WIDTH // 2, f"the splash's red disc should be large, but it is {disc_width} px wide"
    assert abs(disc_width - disc_height) <= 6, \
        f"the splash's red disc should be round, but it is {disc_width}x{disc_height} px"
    assert abs(disc_left + disc_right - SPLASH_WIDTH + 1) <= 8, \
        f"the splash's red disc should be centred across, but it spans x {disc_left} to {disc_right}"
    # The corners of its bounding box, a tenth of its size in, hold no red.
    cx, cy = (disc_right - disc_left) / 10, (disc_bottom - disc_top) / 10
    in_corner = (((xs < disc_left + cx) | (xs > disc_right - cx))
                 & ((ys < disc_top + cy) | (ys > disc_bottom - cy)))
    assert int((red & in_corner).sum()) == 0, \
        f"{int((red & in_corner).sum())} red pixels in the corners of the red disc's bounding box ({shot.path})"
    white = np.all(rgb >= 200, axis=1)
    assert white.sum() >= 100, f"the splash should show white text, but only {int(white.sum())} pixels are white"
    text_top = int(ys[white].min())
    assert text_top > disc_bottom, \
        f"the splash's white text should be under the disc (below y = {disc_bottom}), but it starts at y = {text_top}"

    # Then the canvas, the splash gone, and the dialog over it; the splash
    # stayed its three seconds on the screen and the canvas followed.
    expect_canvas_after_wait(desktop, program, splash, "no key")
    canvas_frame = x11.top_level(x11.window_named("Form1"))
    timeline.stop()
    expect_three_seconds(timeline, "no key")
    expect_three_seconds_by_maps(maps, splash_frame, canvas_frame, "no key")


# Keys that type no character: Delete, the arrows, function keys, Shift and
# Ctrl alone.
KEYS_WITHOUT_CHARACTER = ["Delete", "Left", "Up", "Right", "Down", "F2", "F12", "shift", "ctrl"]


def test_splash_keys(desktop, maps, timeline, quorlith):
    """The splash takes the keyboard focus itself, so the user just types:
    keys that type no character leave it; a letter then closes it at once,
    which shows that the keys before it reached the splash too. The canvas
    still waits for the three seconds."""
    x11 = desktop.x11
    program, splash, seen = start_to_splash(desktop, quorlith)
    assert wait_until(lambda: x11.active_window() == splash, 3), \
        f"the splash should have the keyboard focus, but {x11.active_window()} has it"
    # One key at a time, each looked at once; a key that closes the splash
    # may take a moment, so after the last a short while more.
    for number, key in enumerate(KEYS_WITHOUT_CHARACTER):
        desktop.key(key)
        assert x11.viewable(splash), \
            f"keys that type no character should leave the splash open, but it closed after " \
            f"{', '.join(KEYS_WITHOUT_CHARACTER[:number + 1])}"
    assert holds_for(lambda: x11.viewable(splash), 0.3, interval=0.05), \
        f"keys that type no character should leave the splash open, but it closed after " \
        f"{', '.join(KEYS_WITHOUT_CHARACTER)}"
    desktop.screenshot("splash-after-keys")
    splash_frame = x11.top_level(splash)

    pressed = time.monotonic()
    desktop.key("a")
    assert wait_until(lambda: not x11.viewable(splash), 2, interval=0.05), \
        "the key a should close the splash, but it is still there"
    closed = time.monotonic()
    desktop.screenshot("splash-closed-by-key")
    assert not x11.windows_named("Form1"), \
        "the canvas should wait for the three seconds, but it showed when the splash closed"
    print(f"the key a closed the splash {closed - seen:.3f} s after it was seen")
    assert program.running(), f"after a key closed the splash, the program {program.state()}"
    expect_canvas_after_wait(desktop, program, splash, "keys, then a")
    canvas_frame = x11.top_level(x11.window_named("Form1"))
    timeline.stop()
    expect_three_seconds(timeline, "keys, then a", key_pressed=pressed)
    expect_three_seconds_by_maps(maps, splash_frame, canvas_frame, "keys, then a", key_pressed=pressed)


def test_canvas_window(desktop, quorlith):
    """The canvas as it first shows, once the dialog that opens over it by
    itself is closed (Alt+F4, which does not end the program)."""
    x11 = desktop.x11
    program, canvas = start_to_canvas(desktop, quorlith)

    assert len(x11.windows_named("Form1")) == 1, f"windows named Form1: {x11.windows_named('Form1')}"
    geometry = x11.geometry(canvas)
    assert geometry == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), \
        f"the canvas should cover the {SCREEN_WIDTH}x{SCREEN_HEIGHT} screen at (0, 0), but it is {geometry}"
    # No frame: the window manager puts no border or title bar around it,
    # and it is never maximised (full screen, which keeps panels and
    # taskbars under it, is allowed).
    assert x11.frame_extents(canvas) == (0, 0, 0, 0), \
        f"the canvas should have no frame, but its frame extents are {x11.frame_extents(canvas)}"
    state = x11.prop_items(canvas, "_NET_WM_STATE")
    assert "_NET_WM_STATE_SKIP_TASKBAR" in state, f"the canvas should be out of the taskbar; state {state}"
    for unwanted in ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"):
        assert unwanted not in state, f"the canvas should not have {unwanted}; state {state}"

    # Every pixel of the screen in one colour: the canvas is painted all
    # over and nothing else shows.
    def one_colour():
        shot = desktop.screenshot("canvas")
        return shot if shot.top(1)[0][1] == SCREEN_WIDTH * SCREEN_HEIGHT else None

    shot = wait_until(one_colour, 5)
    last = desktop.screenshot("canvas-not-one-colour") if not shot else shot
    assert shot, f"the screen should be one colour, but its colours are {last.top(5)} ({last.path})"
    canvas_colour = shot.top(1)[0][0]
    assert is_face(canvas_colour), f"the canvas should be light grey, but it is {canvas_colour}"
    # Spot checks at the corners and the centre, read one pixel at a time.
    for x, y in ((0, 0), (SCREEN_WIDTH - 1, 0), (0, SCREEN_HEIGHT - 1), (SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1),
                 (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)):
        assert shot.pixel(x, y) == canvas_colour, f"the colour at ({x}, {y}) is {shot.pixel(x, y)}"


# --- no arguments, and no display -------------------------------------------------

# A colour nothing of the program shows, for a style sheet given on the
# command line.
STYLESHEET_COLOUR = (255, 0, 255)


@pytest.mark.parametrize("arguments", [
    # The toolkit would start on a platform with no window at all, which
    # only a kill ends.
    ("-platform", "offscreen"),
    # The toolkit would mirror every window: the menu bar's File at its
    # right end.
    ("-reverse",),
    # The toolkit would read the file and paint every window magenta.
    ("-stylesheet", "{stylesheet}"),
    ("-platform", "offscreen", "-reverse", "-stylesheet", "{stylesheet}", "extra"),
], ids=["platform", "reverse", "stylesheet", "all"])
def test_arguments_change_nothing(desktop, quorlith, arguments):
    stylesheet = desktop.artifacts / "magenta.qss"
    stylesheet.write_text("* { background-color: #ff00ff; color: #ff00ff; }\n")
    program = quorlith(args=[a.format(stylesheet=stylesheet) for a in arguments])
    shot, _ = wait_dialog_over_canvas(desktop, program)
    x11 = desktop.x11
    inside = x11.geometry(x11.window_named("Pattern Maker"))
    titles = shot.dark_runs(Rect(inside.x, inside.y, inside.w, 18))
    assert len(titles) == 2 and titles[0] - inside.x < 40, \
        f"the dialog's menu bar should show File at its left edge, then Help, but its titles are at {titles} " \
        f"(the dialog's inside is {inside}; {shot.path})"
    assert shot.count(STYLESHEET_COLOUR) == 0, f"the style sheet given as an argument was used ({shot.path})"


def without_display(desktop):
    """The desktop's environment with no display named in it."""
    return {k: v for k, v in desktop.program_env().items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


@pytest.mark.parametrize("display", [
    {},
    {"DISPLAY": ":77"},
    {"WAYLAND_DISPLAY": "nowhere", "QT_QPA_PLATFORM": "wayland"},
    # Each platform of the list is tried in turn.
    {"WAYLAND_DISPLAY": "nowhere", "DISPLAY": ":77", "QT_QPA_PLATFORM": "wayland;xcb"},
    {"DISPLAY": ":77", "QT_QPA_PLATFORM": ""},
], ids=["none", "x11-unreachable", "wayland-unreachable", "both-unreachable", "toolkit-default"])
def test_no_display(desktop, binary, display):
    """Where core dumps are on, a program that aborts leaves a core file in
    its current folder: this one ends with status 1 and one line instead."""
    folder = desktop.artifacts / "current-folder"
    folder.mkdir()
    env = dict(without_display(desktop), **display)

    def core_dumps_on():
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    result = subprocess.run([binary], env=env, cwd=folder, capture_output=True, text=True, timeout=30,
                            preexec_fn=core_dumps_on)
    said = (result.stdout + result.stderr).strip().splitlines()
    assert result.returncode == 1 and len(said) == 1 and "graphical desktop" in said[0], \
        f"with {display or 'no display'} the program should say in one line that it needs a graphical desktop and " \
        f"end with status 1, but it ended with {result.returncode} saying {said}"
    assert not list(folder.iterdir()), f"the program left {list(folder.iterdir())} in its current folder"


def test_next_platform_of_the_list(desktop, quorlith):
    """A Wayland display that cannot be reached, first in the toolkit's
    list: the program starts on the X server, the next one."""
    program = quorlith(env={"WAYLAND_DISPLAY": "nowhere", "QT_QPA_PLATFORM": "wayland;xcb"})
    wait_dialog_over_canvas(desktop, program)
