"""A user's path through the program on every desktop: X11 window managers
on Xvfb, and Wayland compositors nested in Xvfb with the program as a
native Wayland client and through Xwayland.

What a user sees is read from screenshots on every desktop; where the
program's windows are X11 windows, what the window manager says about them
(xprop, xwininfo) is checked too. Keys go to whatever window has the focus,
clicks to screen positions: the program must take the focus where a user
expects it to.

The path, in three parts: the splash (a picture in a 1-pixel frame with no
title bar, centred where the program may place its windows), then the
dialog; values typed and "Ready!", the pattern centred on a canvas that
covers the whole screen, panels and taskbars included, Esc at once after
"Ready!" asks "Sure you wanna quit?", No, Esc, Yes ends the program with
status 0; "Ready!", a click on the canvas brings the dialog back, Help >
About opens its menu under its title and the About box, at its place where
the program may place it and without minimise and maximise buttons where
the window manager says which actions a window allows, and Esc closes it.
"""

import numpy as np
import pytest
from PIL import Image

from harness import accessibility, matrix
from harness.matrix import (DECORATES_EVERY_WINDOW, FRAME_AT_REQUESTED_POSITION, KEEPS_MINIMISE,
                            KEYBOARD_AFTER_CLOSE_ANIMATION, PLACES_DIALOGS_ITSELF)
from harness.program import CANVAS_CLICK, RING_LEAST, RING_MOST, SPLASH_HEIGHT, SPLASH_WIDTH, START_TIMEOUT, \
    click_into, find_splash_picture, type_ring_and_ready, wait_dialog_over_canvas
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect, Shot, ring_only as ring_around, without
from harness.waits import holds_for, wait_until

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

CX, CY = SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2
# The toolkit's face colour, which the canvas, the dialog and the boxes
# share, within this much in each component.
FACE_TOLERANCE = 8
# The About box: its inside's top left corner on the screen (2340, 1935
# twips) and its size in twips.
ABOUT_AT = (156, 129)
ABOUT_WIDTH, ABOUT_HEIGHT = 5730, 3585


# --- the splash ------------------------------------------------------------------


def drawn_over(pixels, background):
    """A mask of the pixels that something was drawn over: they differ from
    the desktop as it was, and not only by being darker (a compositor's
    drop shadow darkens what is under it)."""
    differ = np.any(np.abs(pixels - background) > 40, axis=-1)
    darker = np.all(pixels <= background + 8, axis=-1)
    return differ & ~darker


def ring_pixels(rect):
    """xs, ys of the pixels that lie just outside rect (one pixel away)."""
    xs = np.concatenate([np.arange(rect.x - 1, rect.right + 1)] * 2
                        + [np.full(rect.h, rect.x - 1), np.full(rect.h, rect.right)])
    ys = np.concatenate([np.full(rect.w + 2, rect.y - 1), np.full(rect.w + 2, rect.bottom),
                         np.arange(rect.y, rect.bottom), np.arange(rect.y, rect.bottom)])
    inside = (xs >= 0) & (xs < SCREEN_WIDTH) & (ys >= 0) & (ys < SCREEN_HEIGHT)
    return xs[inside], ys[inside]


def expect_out_of_taskbar(x11, window, what):
    """Where the window manager keeps windows out of taskbars (it says so in
    _NET_SUPPORTED), the window is kept out."""
    if "_NET_WM_STATE_SKIP_TASKBAR" in x11.run("xprop", "-root", "_NET_SUPPORTED"):
        assert "_NET_WM_STATE_SKIP_TASKBAR" in x11.prop_items(window, "_NET_WM_STATE"), \
            f"{what} should be kept out of the taskbar; _NET_WM_STATE: {x11.prop(window, '_NET_WM_STATE')}"


def check_splash(desktop, program, background):
    """The splash as a user sees it, and as the window manager has it."""
    found = []

    def picture():
        shot = desktop.screenshot("splash")
        rect = find_splash_picture(shot)
        if rect:
            found[:] = [shot, rect]
        return (shot, rect) if rect and (rect.w, rect.h) == (SPLASH_WIDTH, SPLASH_HEIGHT) else None

    seen = wait_until(picture, START_TIMEOUT, interval=0.2)
    if not seen and found:
        pytest.fail(f"the splash should show its {SPLASH_WIDTH}x{SPLASH_HEIGHT} px picture in a frame, but the black "
                    f"around its disc reaches {found[1]} (no frame where it ends?) ({found[0].path})")
    assert seen, f"no splash showed ({desktop.screenshot('no-splash').path}); the program {program.state()}"
    shot, pic = seen
    print(f"splash picture: {pic}")

    # Nothing more of the window one pixel further out (two, where the
    # window manager draws a border round every window): the pixels there
    # are the desktop's as they were before the program started (no wider
    # frame, no title bar).
    # A 1-pixel frame: the pixels around the picture are a line of one
    # colour that sets it off from its black (a compositor's shadow alone
    # would be shades of the desktop).
    xs, ys = ring_pixels(pic)
    frame = shot.pixels[ys, xs]
    line, _ = Shot(None, Image.fromarray(frame[None].astype(np.uint8))).top(1)[0]
    in_line = np.all(np.abs(frame - np.array(line)) <= 8, axis=1)
    assert max(line) > 40 and np.mean(in_line) >= 0.9, \
        f"the splash picture {pic} should have a visible 1-pixel frame, but the pixels around it are " \
        f"{int(in_line.sum())} of {len(in_line)} in the colour {line} ({shot.path})"
    border = 1 if desktop.has(DECORATES_EVERY_WINDOW) else 0
    xs, ys = ring_pixels(pic.grown(1 + border))
    keep = without(desktop.pointer_area(), xs, ys)
    changed = drawn_over(shot.pixels[ys, xs], background.pixels[ys, xs])[keep]
    assert np.mean(changed) <= 0.05, \
        f"outside the splash's 1-pixel frame {int(changed.sum())} of {len(changed)} pixels differ from the desktop " \
        f"(a wider frame or a title bar?) ({shot.path})"
    band = Rect(pic.x, pic.y - 24 - border, pic.w, 22)
    above, _, _ = shot.area(band)
    under, _, _ = background.area(band)
    assert np.mean(drawn_over(above, under)) <= 0.05, \
        f"the splash should have no title bar, but the 22 px above its frame differ from the desktop ({shot.path})"

    if desktop.places_windows and desktop.has(FRAME_AT_REQUESTED_POSITION):
        # The window manager puts the corner of a frame with a title bar
        # where the splash asks, and leaves the splash there without it: the
        # picture lies a frame's width right and a title bar's height lower.
        dx, dy = 2 * pic.x + pic.w - SCREEN_WIDTH, 2 * pic.y + pic.h - SCREEN_HEIGHT
        assert -1 <= dx <= 2 * 10 and -1 <= dy <= 2 * 40, \
            f"the splash's frame should be centred on the {SCREEN_WIDTH}x{SCREEN_HEIGHT} screen, but its picture " \
            f"is {pic} ({shot.path})"
    elif desktop.places_windows:
        assert abs(2 * pic.x + pic.w - SCREEN_WIDTH) <= 1 and abs(2 * pic.y + pic.h - SCREEN_HEIGHT) <= 1, \
            f"the splash should be centred on the {SCREEN_WIDTH}x{SCREEN_HEIGHT} screen, but its picture is {pic} " \
            f"({shot.path})"
    if desktop.x11:
        x11 = desktop.x11

        # Its window holds the picture and at most its own 1-pixel frame.
        def holds_picture(window):
            inside = x11.geometry(window)
            return inside and inside.x <= pic.x and inside.y <= pic.y and pic.right <= inside.right <= pic.right + 1 \
                and pic.bottom <= inside.bottom <= pic.bottom + 1
        splash = next((w for w in x11.windows_of(program.pid) if holds_picture(w)), None)
        assert splash, f"no X11 window of the program holds the splash picture {pic}"
        expect_out_of_taskbar(x11, splash, "the splash")


# --- the canvas and the dialog -------------------------------------------------------


def ring_only(desktop, name):
    """The screen as it should be after "Ready!": black all over but for the
    ring around its centre. Returns (ok, what was seen)."""
    return ring_around(desktop.screenshot(name), (CX, CY), RING_LEAST, RING_MOST, 100, away=desktop.pointer_area())


def expect_ring_only(desktop, program, what):
    ok = wait_until(lambda: ring_only(desktop, "ring")[0], 10, interval=0.2)
    _, seen = ring_only(desktop, "ring-checked")
    assert ok, f"{what}: the program {program.state()}; the canvas should cover the whole screen, black with a " \
               f"ring {RING_LEAST} to {RING_MOST} px around the screen's centre ({CX}, {CY}) and nothing else; {seen}"


def check_canvas_window(desktop):
    if desktop.windows() is not None:
        # The compositor's own tree: the canvas full screen over the output.
        canvas = desktop.window("Form1")
        assert canvas, f"the compositor has no window titled Form1; it has {desktop.describe()}"
        assert canvas["fullscreen"] and canvas["rect"] == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), \
            f"the canvas should be full screen over the {SCREEN_WIDTH}x{SCREEN_HEIGHT} output, but the compositor " \
            f"has it as {canvas}"
    x11 = desktop.x11
    if not x11:
        return
    canvas = x11.window_named("Form1")
    assert canvas, f"no X11 window named Form1; windows: {x11.window_names()}"
    geometry = x11.geometry(canvas)
    assert geometry == (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), \
        f"the canvas should cover the {SCREEN_WIDTH}x{SCREEN_HEIGHT} screen at (0, 0), but it is {geometry}"
    # Its inside covers the screen (above), with no frame drawn; a window
    # manager that decorates every window may still report the frame it
    # draws when the window is not full screen.
    extents = x11.frame_extents(canvas)
    assert extents in (None, (0, 0, 0, 0)) or desktop.has(DECORATES_EVERY_WINDOW), \
        f"the canvas should have no frame, but its frame extents are {extents}"
    expect_out_of_taskbar(x11, canvas, "the canvas")


# The most pixels of the face colour the quit question shows; the dialog
# shows more.
QUIT_BOX_MOST = 50000


def box_showing(desktop, face, name):
    """A box in the face colour over the black canvas: the pixels of that
    colour, or 0."""
    shot = desktop.screenshot(name)
    return shot.count(face, FACE_TOLERANCE)


def expect_quit_question(desktop, program, face, after):
    desktop.key("Escape")
    wait_quit_question(desktop, program, face, after)


def wait_quit_question(desktop, program, face, after):
    """The quit question shows, after Esc: a box in the face colour, smaller
    than the dialog, over the black canvas."""
    seen = []

    def box():
        seen[:] = [box_showing(desktop, face, "quit-question")]
        return 5000 <= seen[0] < QUIT_BOX_MOST

    shown = wait_until(box, 5, interval=0.2)
    assert program.running(), f"Esc {after}: the program {program.state()}"
    focus = f"; {desktop.x11.focus()}" if desktop.x11 else ""
    assert shown, f'Esc {after} should ask "Sure you wanna quit?", but no box shows: {seen[0]} pixels of the face ' \
                  f'colour ({desktop.screenshot("no-quit-question").path}){focus}'
    print(f"quit question, Esc {after}: {seen[0]} pixels of the face colour")
    if desktop.x11:
        assert desktop.x11.window_named("Exit"), f'no X11 window named "Exit"; windows: {desktop.x11.window_names()}'
    # The box is the question, as a screen reader reads it.
    alert = accessibility.wait_window(desktop, program, "Exit", "alert", timeout=5)
    assert alert.texts() == ["Sure you wanna quit?"], \
        f'Esc {after}: the box titled "Exit" should say "Sure you wanna quit?", but it says {alert.texts()}'
    # Answered from the keyboard, where the desktop gives it one (else once
    # the user has clicked into it).
    click_into(desktop, "Exit")


def quit_question_gone(desktop, program):
    """No window titled "Exit" shows on the accessibility bus."""
    return not any(w.name == "Exit" and "showing" in w.states for w in accessibility.read(desktop, program))


# --- menus and the About box -----------------------------------------------------------


def find_menu_bar(shot, area):
    """The menu bar of the dialog in area: the first band of 14 rows from
    the top that holds exactly two words of dark text, the first near the
    left edge and the second close to it ("File", "Help"). Returns
    [(left, right)] of the two titles and the rows (top, bottom) of their
    text, or None."""
    dark = np.all(shot.pixels < 128, axis=2)
    for y in range(area.y, min(area.bottom, area.y + 120)):
        band = dark[y:y + 14, area.x:area.right]
        columns = np.nonzero(band.any(axis=0))[0]
        runs = []
        for x in columns:
            if runs and x - runs[-1][1] <= 8:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        if len(runs) == 2 and runs[0][0] <= 40 and runs[1][0] - runs[0][1] <= 40 \
                and not dark[y, area.x:area.right].any():
            rows = np.nonzero(band[:, runs[0][0]:runs[1][1] + 1].any(axis=1))[0]
            return [(area.x + a, area.x + b) for a, b in runs], (y + int(rows.min()), y + int(rows.max()))
    return None


def dialog_area(shot, face):
    """Where the face colour shows over the black canvas: the dialog, the
    rows and columns with many pixels of it (a panel's light text has few)."""
    mask, _, _ = shot.matches(face, FACE_TOLERANCE)
    columns, rows = np.nonzero(mask.sum(axis=0) >= 50)[0], np.nonzero(mask.sum(axis=1) >= 50)[0]
    if len(columns) == 0 or len(rows) == 0:
        return None
    return Rect(int(columns.min()), int(rows.min()), int(np.ptp(columns)) + 1, int(np.ptp(rows)) + 1)


def open_about(desktop, program, face, shot):
    """Help > About with the mouse; the menu must open under its title."""
    area = dialog_area(shot, face)
    assert area, f"the dialog does not show ({shot.path})"
    bar = find_menu_bar(shot, area)
    assert bar, f"no menu bar with two titles in the dialog at {area} ({shot.path})"
    (_, _), (help_left, help_right) = bar[0]
    text_top, text_bottom = bar[1]
    desktop.click((help_left + help_right) // 2, (text_top + text_bottom) // 2)
    # Out of the way of the menu's pixels (moving it opens no other menu).
    desktop.park_pointer()

    def menu():
        if desktop.x11:
            window = desktop.x11.open_menu(program.pid)
            return desktop.x11.geometry(window) if window else None
        # The menu is what changed in the dialog below the menu bar's text.
        # Only there: on its way to the corner where it is parked, the
        # compositor's pointer may show anywhere else on the screen.
        after = desktop.screenshot("help-menu")
        changed = after.diff_bbox(shot, 0, Rect(area.x, text_bottom + 3, area.w, area.bottom - text_bottom - 3))
        return changed if changed and changed.w >= 30 and changed.h >= 15 else None

    popup = wait_until(menu, 5, interval=0.2)
    menu_shot = desktop.screenshot("help-menu-open")
    assert popup, f"a click on Help at ({(help_left + help_right) // 2}, {(text_top + text_bottom) // 2}) opened no " \
                  f"menu ({menu_shot.path})"
    print(f"Help: text x {help_left} to {help_right}, y {text_top} to {text_bottom}; its menu {popup}")
    # Under its title: its top edge just below the title's text, its left
    # edge a little left of the text (the title's padding).
    assert text_bottom < popup.y <= text_bottom + 16 and help_left - 20 <= popup.x <= help_left, \
        f"the Help menu should open under its title (text from x {help_left}, ending at y {text_bottom}), but it " \
        f"opened at {popup} ({menu_shot.path})"
    desktop.click(*map(int, popup.centre))


# Motif window-manager hints: the flag that says functions are given, and
# the functions a fixed box must not ask for.
MWM_HINTS_FUNCTIONS = 0x1
MWM_FUNC_ALL = 0x1
MWM_FUNC_MINIMIZE = 0x8
MWM_FUNC_MAXIMIZE = 0x10


# The screen without the strips at its top and bottom edges where panels and
# taskbars show their clocks.
BETWEEN_PANELS = Rect(0, 40, SCREEN_WIDTH, SCREEN_HEIGHT - 80)


def check_about(desktop, program, before):
    """The About box shows; returns where it changed the screen."""
    def shown():
        # A box of at least 300 x 200 pixels, half of them new: the dialog's
        # title greying and the pointer moving change a few hundred pixels
        # whose surrounding box may be as large (mutter deactivates the
        # dialog a moment before the About box shows).
        shot = desktop.screenshot("about")
        changed = shot.diff_bbox(before, 0, BETWEEN_PANELS)
        enough = changed and changed.w >= 300 and changed.h >= 200 and \
            shot.diff(before, 0, BETWEEN_PANELS) >= 300 * 200 // 2
        return (shot, changed) if enough else None

    found = wait_until(shown, 5, interval=0.2)
    assert found, f"Help > About showed no About box ({desktop.screenshot('no-about').path})"
    # What changed is the About box, as a screen reader reads it.
    box = accessibility.wait_window(desktop, program, "About Quorlith", "dialog", timeout=5)
    assert box.texts()[:2] == ["Quorlith", "Version 1.0.0"], \
        f'the box that showed should be the About box, reading "Quorlith" and "Version 1.0.0", but it reads ' \
        f"{box} with the texts {box.texts()} ({found[0].path})"
    # Esc closes it, once it has the keyboard.
    click_into(desktop, "About Quorlith")
    x11 = desktop.x11
    if not x11:
        return found[1]
    about = x11.window_named("About Quorlith")
    assert about, f'no X11 window named "About Quorlith"; windows: {x11.window_names()}'
    inside = x11.geometry(about)
    if desktop.has(PLACES_DIALOGS_ITSELF):
        # Wherever it is, all of it is on the screen.
        assert inside.x >= 0 and inside.y >= 0 and inside.right <= SCREEN_WIDTH and inside.bottom <= SCREEN_HEIGHT, \
            f"the About box should be on the screen, but its inside is {inside}"
    elif desktop.places_windows and desktop.has(FRAME_AT_REQUESTED_POSITION):
        # This window manager puts the frame's corner, not the inside's, at
        # the requested position: the inside lies a frame's width right and
        # a title bar's height lower.
        dx, dy = inside.x - ABOUT_AT[0], inside.y - ABOUT_AT[1]
        assert 0 <= dx <= 10 and 0 <= dy <= 40, \
            f"the About box's frame should start at {ABOUT_AT} on the screen, but its inside is {inside}"
    elif desktop.places_windows:
        assert (inside.x, inside.y) == ABOUT_AT, \
            f"the About box's inside should start at {ABOUT_AT} on the screen, but it is {inside}"
    # A fixed box: the program asks for moving and closing only (Motif
    # functions), and where the window manager says which actions a window
    # allows, maximising is never among them (the box has a fixed size) and
    # minimising only where the window manager keeps it on every window (a
    # policy of the desktop).
    motif = [int(v, 16) for v in x11.prop_items(about, "_MOTIF_WM_HINTS")]
    refused = MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE
    assert len(motif) >= 2 and motif[0] & MWM_HINTS_FUNCTIONS and not motif[1] & refused, \
        f"the About box should ask for no minimise or maximise, but its Motif hints are {motif}"
    if "_NET_WM_ALLOWED_ACTIONS" in x11.run("xprop", "-root", "_NET_SUPPORTED"):
        allowed = x11.prop_items(about, "_NET_WM_ALLOWED_ACTIONS")
        refused = ["_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"]
        if not desktop.has(KEEPS_MINIMISE):
            refused.append("_NET_WM_ACTION_MINIMIZE")
        unwanted = [a for a in allowed if a in refused]
        assert not unwanted, f"the About box is a fixed box, but the window manager allows {unwanted}"
    return found[1]


# --- the path, in three parts that each start the program afresh, so that
# one fault does not hide the others ---------------------------------------------


def test_splash(desktop, quorlith):
    background = desktop.screenshot("desktop")
    program = quorlith()
    check_splash(desktop, program, background)
    wait_dialog_over_canvas(desktop, program)


def wait_keyboard_after_close(desktop, closed, before):
    """On a desktop that hands the keyboard on only when its animation of a
    closing window has ended, and drops the keys typed before (weston: about
    a second, with no protocol for a program to take the keyboard sooner),
    waits until the screen shows that, as a user would see it: where the
    Rect closed was, the screen as it was before (the shot before), with
    the window below shown active again."""
    if not desktop.has(KEYBOARD_AFTER_CLOSE_ANIMATION):
        return
    # weston takes the closed window off the screen at once and shows the
    # window below active when it gives it the keyboard. Green and blue
    # only: the red ring, where it shows there, goes on drawing.

    def as_before():
        now, _, _ = desktop.screenshot("keyboard-back").area(closed)
        then, _, _ = before.area(closed)
        return int(np.any(now[..., 1:] != then[..., 1:], axis=2).sum()) <= 20

    assert wait_until(as_before, 5, interval=0.1), \
        f"the window under the closed one did not show active again as before it opened ({before.path})"


def test_ready_then_quit(desktop, quorlith):
    accessibility.start(desktop)
    program = quorlith(env=accessibility.PROGRAM_ENV)
    _, face = wait_dialog_over_canvas(desktop, program)
    # Esc at once after "Ready!", before anything is looked at, as a quick
    # user presses it: the canvas takes the keyboard as the dialog hides and
    # loses no key meanwhile (where the desktop gives the keyboard to no
    # window during its close animation: once it has ended).
    if desktop.has(KEYBOARD_AFTER_CLOSE_ANIMATION):
        type_ring_and_ready(desktop)
        # weston shows its panel over the full-screen canvas while another
        # window is active, and takes it away when it gives the canvas the
        # keyboard: the screen then shows the ring alone. (A still screen
        # is no sign: under XWayland the dialog stays unchanged for about a
        # second before its fade-out begins.)
        assert wait_until(lambda: ring_only(desktop, "keyboard-back")[0], 10, interval=0.1), \
            f'after "Ready!" the canvas did not show active, the ring alone: {ring_only(desktop, "no-keyboard")[1]}'
        desktop.key("Escape")
    else:
        type_ring_and_ready(desktop, "Escape")
    wait_quit_question(desktop, program, face, 'right after "Ready!"')
    desktop.key("n")
    assert wait_until(lambda: box_showing(desktop, face, "after-no") < 100, 5, interval=0.2), \
        f"No should close the quit question ({desktop.screenshot('no-not-closing').path})"
    assert wait_until(lambda: quit_question_gone(desktop, program), 5, interval=0.2), \
        "No should close the quit question, but the accessibility bus still shows it"
    assert holds_for(program.running, 0.5), f"after No, the program {program.state()}"
    expect_ring_only(desktop, program, '"Ready!", Esc and No')
    check_canvas_window(desktop)
    expect_quit_question(desktop, program, face, "after No")
    desktop.key("Return")
    status = program.wait_exit(2)
    assert status == 0, f"Yes (Return) should end the program with status 0, but it {program.state()}"


def test_dialog_back_then_about(desktop, quorlith):
    # The ring, so that nothing but the program's windows changes on the
    # screen from then on.
    accessibility.start(desktop)
    program = quorlith(env=accessibility.PROGRAM_ENV)
    _, face = wait_dialog_over_canvas(desktop, program)
    type_ring_and_ready(desktop)
    expect_ring_only(desktop, program, '"Ready!"')
    desktop.click(*CANVAS_CLICK)
    desktop.park_pointer()
    assert wait_until(lambda: box_showing(desktop, face, "dialog-back") >= 50000, 5, interval=0.2), \
        f"a click on the canvas at {CANVAS_CLICK} should bring the dialog back " \
        f"({desktop.screenshot('no-dialog-back').path}); the program {program.state()}"
    # The dialog as it stays, not a frame of a compositor's fade-in (only
    # green and blue: the red ring goes on drawing under the dialog).
    desktop.settle(quiet=0.5, changed=200, channels=(1, 2))
    before = desktop.screenshot("before-about")
    open_about(desktop, program, face, before)
    about = check_about(desktop, program, before)
    desktop.key("Escape")
    desktop.park_pointer()

    # Where the About box was, the screen shows what it showed before (a
    # taskbar's clock elsewhere may have moved on, and the dialog's title
    # bar may show it active or not).
    def about_closed():
        return desktop.screenshot("about-closed").diff(before, 0, about) <= 0.05 * about.w * about.h

    assert wait_until(about_closed, 5, interval=0.2), \
        f"Esc should close the About box and leave the screen in its place as it was before Help > About " \
        f"({desktop.screenshot('about-not-closed').path}, {before.path})"
    if desktop.x11:
        assert not desktop.x11.windows_named("About Quorlith"), "Esc should close the About box, but it is open"
    assert program.running(), f"after the About box, the program {program.state()}"
    # The keyboard is back in the dialog, before any click: Space presses
    # "Ready!", which kept the focus, and the dialog hides over the ring.
    wait_keyboard_after_close(desktop, about, before)
    focus = f"; before Space {desktop.x11.focus()}" if desktop.x11 else ""
    desktop.key("space")
    expect_ring_only(desktop, program, f'Space once the About box had closed (the keyboard back in the dialog, on '
                                       f'"Ready!"{focus})')
