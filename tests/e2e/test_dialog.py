"""The "Pattern Maker" dialog as a user meets it, on Xvfb with openbox: it
opens by itself once, after the splash, as an ordinary framed window in the
taskbar with the application icon; it is used with the keyboard alone;
"Ready!" hides it and a click on the canvas brings it back with the user's
values; File > Exit (by mouse and by keyboard) answered No changes nothing,
and the pattern does not grow while the question is open; closing the
dialog leaves the program and its run going, and the next click on the
canvas brings back a dialog with the design's values.
"""


import pytest

from harness import matrix
from harness.program import CANVAS_CLICK, CLEAR_CHANGE, START_TIMEOUT, change_span, type_radius_and_growth
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect
from harness.waits import wait_until
from harness.x11 import wait_no_window, wait_window

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

CENTRE = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)
# The design's inside, in twips (the menu bar comes on top).
DESIGN_WIDTH, DESIGN_HEIGHT = 5490, 3975


def design_rect(dialog, left, top, width, height):
    """The screen rectangle of a rectangle of the dialog's design (twips from
    the top left corner of its inside under the menu bar), shrunk by 2
    pixels on every side so that the rounding of the zoomed design does not
    matter. The zoom is read from the dialog's width, which is the design's
    width zoomed."""
    scale = dialog.w / DESIGN_WIDTH
    bar = dialog.h - int(DESIGN_HEIGHT * scale + 0.5)
    return Rect(dialog.x + int(left * scale + 0.5) + 2, dialog.y + bar + int(top * scale + 0.5) + 2,
                int(width * scale + 0.5) - 4, int(height * scale + 0.5) - 4)


def value_areas(dialog):
    """The parts of the dialog that show its values, by the design: the three
    option frames with the Values and Increments frames under them (every
    option button and four text boxes), the "Pi" box and the check box. The
    sliders are left out: the look of their tick marks changes with the
    keyboard focus; their values show in the colours of the patterns."""
    return [design_rect(dialog, 0, 120, 3735, 3135), design_rect(dialog, 4320, 960, 975, 285),
            design_rect(dialog, 120, 3360, 1815, 375)]


def differing_pixels(shot, other, dialog):
    return sum(shot.diff(other, 0, area) for area in value_areas(dialog))


def uncovered_left(x11, *windows):
    """The left edge of the canvas area that no window of the program covers
    (the window manager's frame is a few pixels wide)."""
    return max([0] + [x11.geometry(w).right + 8 for w in windows])


def pattern_extent(shot, right):
    """How far from the centre the outermost lit pixel right of x = right
    lies, in pixels, or -1 when none is lit there."""
    count, _, most = shot.radii(*CENTRE, (0, 0, 0), 0, Rect(right, 0, SCREEN_WIDTH - right, SCREEN_HEIGHT))
    return most if count else -1


def expect_pattern_grows(desktop, name, *windows):
    """The pattern grows while nothing stops it: its outermost point moves
    out by at least a pixel within a few seconds."""
    right = uncovered_left(desktop.x11, *windows)
    before = pattern_extent(desktop.screenshot(f"{name}-before"), right)
    assert wait_until(lambda: pattern_extent(desktop.screenshot(f"{name}-after"), right) >= before + 1, 5), \
        f"{name}: the pattern should keep growing, but its outermost pixel stays at {before} px from the centre"


def test_dialog(desktop, quorlith):
    x11 = desktop.x11

    # --- it opens by itself, once, after the splash ---
    program = quorlith()
    dialog = wait_window(x11, "Pattern Maker", START_TIMEOUT)
    # The splash is gone and the canvas is there under it.
    assert wait_until(lambda: x11.window_names() == ["Form1", "Pattern Maker"], 2), \
        f"when the dialog opened, the windows should be the canvas and the dialog, but they are {x11.window_names()}"
    assert not wait_until(lambda: len(x11.windows_named("Pattern Maker")) > 1, 1), \
        f"the dialog opened more than once by itself: {x11.windows_named('Pattern Maker')}"
    assert program.running(), f"with the dialog open, the program {program.state()}"

    # A top-level window of its own, not kept out of the taskbar, a dialog
    # that belongs to the canvas (so that window managers keep it over the
    # full-screen canvas), framed with a title bar, showing the application
    # icon.
    assert "_NET_WM_STATE_SKIP_TASKBAR" not in x11.prop_items(dialog, "_NET_WM_STATE"), \
        "the dialog should be in the taskbar"
    assert x11.prop_items(dialog, "_NET_WM_WINDOW_TYPE")[:1] == ["_NET_WM_WINDOW_TYPE_DIALOG"], \
        f"the dialog's window type is {x11.prop(dialog, '_NET_WM_WINDOW_TYPE')}"
    canvas = x11.windows_named("Form1")[0]
    assert x11.transient_for(dialog) == canvas, \
        f"the dialog should belong to the canvas {canvas:#x}, not to {x11.transient_for(dialog)}"
    _, _, frame_top, frame_bottom = x11.frame_extents(dialog)
    assert frame_top >= 15 and frame_top > frame_bottom, \
        f"the dialog should have a title bar, but its frame is {frame_top} px at the top " \
        f"and {frame_bottom} at the bottom"
    assert x11.has_icon(dialog, 32), "the dialog should carry the 32 x 32 application icon"
    inside = x11.geometry(dialog)
    print(f"dialog {dialog:#x}: inside {inside}, frame top {frame_top}")
    # The design zoomed by one factor of at least 1, so every caption fits.
    assert inside.w >= DESIGN_WIDTH // 15 and inside.h > DESIGN_HEIGHT // 15, \
        f"the dialog's inside {inside} is smaller than the design's {DESIGN_WIDTH}x{DESIGN_HEIGHT} twips"

    # It shows on top of the canvas: its captions' dark text is on the screen.
    design_shot = desktop.steady_screenshot("dialog-design-values", inside)
    _, _, rgb = design_shot.lit((255, 255, 255), 155, inside)
    text_pixels = int((rgb < 100).all(axis=1).sum())
    assert text_pixels > 1000, f"only {text_pixels} dark text pixels show in the dialog's area ({design_shot.path})"

    # --- keyboard only: the values go in, "Ready!" hides the dialog ---
    # A slowly growing ring: radius 5000 twips, 0.00001 twips more per step,
    # wide enough to show beside a dialog that the window manager centres
    # over the canvas.
    type_radius_and_growth(desktop, 5000, "0.00001")
    user_shot = desktop.steady_screenshot("dialog-user-values", inside)
    assert differing_pixels(user_shot, design_shot, inside) > 0, \
        f"typing changed nothing that shows in the dialog ({user_shot.path}); {x11.focus()}"
    desktop.key("space")
    wait_no_window(x11, "Pattern Maker", 5)
    assert program.running(), f'after "Ready!", the program {program.state()}'
    assert x11.window_names() == ["Form1"], f'windows open after "Ready!": {x11.window_names()}'

    # The run draws: red points about 5000 / 15 = 333.3 pixels from the
    # centre.
    def ring():
        return desktop.screenshot("run").radii(*CENTRE)

    def ring_started():
        lit, least, _ = ring()
        return lit > 100 and 331.5 <= least <= 335

    assert wait_until(ring_started, 5), \
        f"the canvas should show a ring 333 px from the centre, but (lit pixels, nearest, farthest) are {ring()}"

    # --- a click on the canvas brings it back with the user's values ---
    desktop.click(*CANVAS_CLICK)
    dialog = wait_window(x11, "Pattern Maker", 5)
    names = x11.window_names()
    assert names == ["Form1", "Pattern Maker"], f"windows after a click on the canvas: {names}"
    inside = x11.geometry(dialog)
    shot = desktop.steady_screenshot("dialog-shown-again", inside)
    assert differing_pixels(shot, user_shot, inside) == 0, \
        f'the dialog shown again should show the values typed before "Ready!" ({shot.path}, {user_shot.path})'
    # The run goes on under the dialog.
    expect_pattern_grows(desktop, "under-dialog", dialog)

    def growth_span(name):
        """Before File > Exit: the span of time over which the pattern
        clearly changes the screen outside the dialog, at least half a
        second, and its two screenshots."""
        return change_span(desktop, f"{name}-growing", [x11.outer_area(dialog)], shortest=0.5)

    def answer_no(name, span, free):
        """With the quit confirmation open: checks it and that the pattern
        stands still under it for as long as it clearly changed without it
        (span, free: growth_span's), then answers No."""
        box = wait_until(lambda: x11.window_named("Exit"), 5)
        assert box, f'{name}: File > Exit should open a window titled "Exit"; windows: {x11.window_names()}'
        assert "_NET_WM_STATE_MODAL" in x11.prop_items(box, "_NET_WM_STATE"), f"{name}: the box should be modal"
        assert x11.window_names() == ["Exit", "Form1", "Pattern Maker"], \
            f"{name}: windows with the quit confirmation open: {x11.window_names()}"
        # While the question waits for an answer the pattern does not grow:
        # outside the two windows, nothing changes over a span in which the
        # pattern clearly changed before the question.
        areas = [x11.outer_area(dialog), x11.outer_area(box)]
        grown = free[1].diff_outside(free[0], areas)
        assert grown >= CLEAR_CHANGE, \
            f"{name}: before the question the pattern should change clearly outside the windows {areas}, but in " \
            f"{span} s it changed {grown} pixels ({free[0].path}, {free[1].path})"
        still, later = desktop.shots_apart(f"{name}-question", span)
        changed = later.diff_outside(still, areas)
        assert changed == 0, f"{name}: {changed} canvas pixels changed in {span} s while the quit confirmation was " \
                             f"open, against {grown} in as long before it ({still.path}, {later.path})"
        desktop.key("n")
        wait_no_window(x11, "Exit", 5)
        assert program.running(), f"{name}: after No, the program {program.state()}"
        assert x11.window_names() == ["Form1", "Pattern Maker"], f"{name}: windows after No: {x11.window_names()}"
        expect_pattern_grows(desktop, f"{name}-after-no", dialog)

    # --- File > Exit, No: by mouse ---
    span, free = growth_span("exit-by-mouse")
    shot = desktop.screenshot("menu-bar")
    titles = shot.dark_runs(Rect(inside.x, inside.y, inside.w, 18))
    assert len(titles) == 2, f"the dialog's menu bar should show two titles, but shows {len(titles)} ({shot.path})"
    desktop.click(titles[0], inside.y + 9)
    menu = wait_until(lambda: x11.open_menu(program.pid), 5)
    assert menu, "a click on File opened no menu"
    menu_rect = x11.geometry(menu)
    desktop.screenshot("file-menu")
    # The menu holds one item, Exit.
    desktop.click(*map(int, menu_rect.centre))
    answer_no("exit-by-mouse", span, free)

    # --- File > Exit, No: by keyboard --- the menus have no access keys: Alt
    # on its own moves the focus to the menu bar, Down opens File, Return
    # chooses Exit.
    span, free = growth_span("exit-by-keyboard")
    desktop.key("Alt_L")
    desktop.key("Down")
    assert wait_until(lambda: x11.open_menu(program.pid), 5), f"Alt, Down opened no menu; {x11.focus()}"
    desktop.screenshot("file-menu-by-keyboard")
    desktop.key("Return")
    answer_no("exit-by-keyboard", span, free)

    # --- closing the dialog --- Alt+F4 closes it (the window manager's
    # close, as the close box does); the program and its run go on.
    desktop.key("alt+F4")
    wait_no_window(x11, "Pattern Maker", 5)
    assert program.running(), f"after the dialog was closed, the program {program.state()}"
    assert x11.window_names() == ["Form1"], f"windows after the dialog was closed: {x11.window_names()}"
    expect_pattern_grows(desktop, "after-close")

    # The next click on the canvas brings a new dialog with the design's
    # values.
    desktop.click(*CANVAS_CLICK)
    dialog = wait_window(x11, "Pattern Maker", 5)
    names = x11.window_names()
    assert names == ["Form1", "Pattern Maker"], f"windows after a click on the canvas: {names}"
    inside = x11.geometry(dialog)
    shot = desktop.steady_screenshot("dialog-created-again", inside)
    assert differing_pixels(shot, design_shot, inside) == 0, \
        f"the dialog created again should show the design's values ({shot.path}, {design_shot.path})"
    assert differing_pixels(shot, user_shot, inside) > 0, \
        f"the dialog created again still shows the values typed before ({shot.path})"
