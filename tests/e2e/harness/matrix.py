"""The desktop matrix: every desktop the tests run on, what it is, its
policies (what the desktop does by its own rule, whatever a program asks:
the tests expect the program to live with them, and do not count them as
its faults), and which test files run on it, as which CTest entries.

This table is the one list of desktops: CMake makes its entries from it
(`python3 harness/matrix.py` prints them), the test files take their
desktops from it (desktops_running), and --desktop accepts its names. A
test file in tests/e2e that no entry runs stops CMake's configuration.

Each Debian release has its own matrix: a desktop that runs a program
programs.list does not list for this machine's release (labwc, which Debian
12 does not package) is not in it at all. It has no CTest entry and no
test of the release is made for it: nothing is skipped, there is nothing
to run.

Pure data and the Python standard library only: CMake reads it before
anything else is known to be installed.
"""

import sys
from collections import namedtuple
from pathlib import Path

# The list of programs the tests may start (tests/programs), which says
# which of them this machine's release has.
_PROGRAMS = str(Path(__file__).resolve().parents[2] / "programs")
if _PROGRAMS not in sys.path:
    sys.path.insert(0, _PROGRAMS)
import programs  # noqa: E402

# --- policies -----------------------------------------------------------------

# The window manager keeps a minimise action on every window whatever a
# program asks: openbox by design (no Motif hint removes a button), KWin on
# windows without a parent window.
KEEPS_MINIMISE = "keeps minimise"
# The compositor gives the keyboard to every new window by its own rule,
# whoever asks for it (weston 10, mutter 43; awesome's default rules and
# bspwm, whatever the window's user time), so a program that keeps out of
# the user's way must not ask for it, and cannot stop it.
NEW_WINDOWS_TAKE_KEYBOARD = "new windows take the keyboard"
# The window manager puts a window's frame, not its inside, where a program
# asks (it ignores the window's gravity): weston's X11 window manager, i3,
# bspwm (its frame is its border).
FRAME_AT_REQUESTED_POSITION = "frame at requested position"
# The keyboard goes to the next window only when the desktop's animation of
# a closing window ends (about a second), and keys typed before are dropped:
# weston, with no protocol for a program to take the keyboard sooner.
KEYBOARD_AFTER_CLOSE_ANIMATION = "keyboard after close animation"

# The window manager places a window that belongs to another (a dialog of
# it) by its own rule, whatever position the window asks for: weston's
# window manager for XWayland, from where it has the parent in X; awesome's
# default rules, where no window overlaps another; bspwm, which centres every
# dialog.
PLACES_DIALOGS_ITSELF = "places dialogs itself"

# A window that maps without the keyboard is stacked just below the window
# that has it, where that window may cover it (mutter and KWin on X11: their
# focus-stealing prevention), so the user meets it only on coming back.
QUIET_WINDOWS_BELOW_FOCUS = "quiet windows below the focus"

# A window that maps over a full-screen one gets no keyboard, and a
# program's activation request for it (xdg_activation_v1, EWMH's) only marks
# it urgent (sway, by its focus_on_window_activation default): the user
# clicks into the window once before typing there.
NO_KEYBOARD_OVER_FULL_SCREEN = "no keyboard over a full-screen window"
# A window that goes full screen takes the keyboard by the compositor's own
# rule, whoever has it, and hides the other windows of its workspace (sway,
# i3):
# the program's full-screen canvas takes it from another program the user
# went to, and must not ask for it.
FULL_SCREEN_TAKES_KEYBOARD = "full screen takes the keyboard"

# The window manager decorates every window it manages by its own rules,
# whatever the window's type or Motif hints ask: a 1-pixel border round
# every one, which the splash shows around its own frame (awesome's default
# rules, bspwm); a title bar on ordinary windows, which it reports in
# _NET_FRAME_EXTENTS also while a window is full screen and drawn without
# it (awesome).
DECORATES_EVERY_WINDOW = "decorates every window"

POLICIES = (KEEPS_MINIMISE, NEW_WINDOWS_TAKE_KEYBOARD, FRAME_AT_REQUESTED_POSITION, KEYBOARD_AFTER_CLOSE_ANIMATION,
            QUIET_WINDOWS_BELOW_FOCUS, PLACES_DIALOGS_ITSELF, NO_KEYBOARD_OVER_FULL_SCREEN,
            FULL_SCREEN_TAKES_KEYBOARD, DECORATES_EVERY_WINDOW)

# --- desktops -------------------------------------------------------------------

# kind: "x11" (a window manager on Xvfb, command), "xephyr" (a window
# manager on a resizable Xephyr, command), "weston", "mutter", "kwin-wayland"
# (nested in Xvfb), "sway" (wlroots' headless backend, as an unprivileged
# user); the program through their Xwayland with xwayland, else
# natively; outputs: the compositor's outputs side by side; policies: the
# names above; path: the files of a user's path that run on it (one CTest
# entry, desktop_<name>); suites: other CTest entries, name: files; requires:
# what the machine must offer for its entries to exist; scale: the output's
# scale (mutter), its size SCREEN_WIDTH x SCREEN_HEIGHT in logical pixels;
# release_programs: programs of programs.list the desktop runs that not
# every Debian release lists (the desktop is in the matrix of the releases
# that list them all).
Desktop = namedtuple("Desktop", "kind command xwayland outputs policies path suites requires scale release_programs",
                     defaults=((), False, 1, (), (), {}, None, 1, ()))

USER_PATH = "test_desktops.py"
KEYBOARD = "test_keyboard.py"
SWITCH_AS_SPLASH_ENDS = "test_switch_as_splash_ends.py"
PLACEMENT = "test_placement.py"
# The menus opened and closed all day natively, on each Wayland compositor.
MENUS_ALL_DAY = "test_menus_all_day.py"

OPENBOX = ("openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml")
# The configurations the tiling window managers start with: their own
# defaults, less the programs those start.
CONFIGS = Path(__file__).resolve().parents[1] / "configs"

# labwc and what its desktop starts.
LABWC = ("labwc", "wlr-randr", "waybar", "swaybg")

DESKTOPS = {
    "openbox": Desktop("x11", OPENBOX, policies=(KEEPS_MINIMISE,),
                       path=(USER_PATH, KEYBOARD, SWITCH_AS_SPLASH_ENDS, PLACEMENT), suites={
        "startup": ("test_startup.py",), "canvas_quit": ("test_canvas_quit.py",), "dialog": ("test_dialog.py",),
        "dialog_patterns": ("test_dialog_patterns.py",), "about": ("test_about.py",),
        "screens": ("test_screens.py",), "accessibility": ("test_accessibility.py",)}),
    "xfwm4": Desktop("x11", ("xfwm4", "--compositor=off"), path=(USER_PATH, PLACEMENT)),
    "icewm": Desktop("x11", ("icewm",), path=(USER_PATH, PLACEMENT)),
    "metacity": Desktop("x11", ("metacity",), path=(USER_PATH, PLACEMENT)),
    "kwin-x11": Desktop("x11", ("kwin_x11",), policies=(KEEPS_MINIMISE, QUIET_WINDOWS_BELOW_FOCUS),
                        path=(USER_PATH, KEYBOARD, SWITCH_AS_SPLASH_ENDS, PLACEMENT)),
    # A tiling window manager in its default configuration (configs/).
    "i3": Desktop("x11", ("i3", "-c", str(CONFIGS / "i3.config")),
                  policies=(FRAME_AT_REQUESTED_POSITION, FULL_SCREEN_TAKES_KEYBOARD),
                  path=(USER_PATH, KEYBOARD, PLACEMENT)),
    # A tiling window manager with its default configuration (Debian's
    # rc.lua, which gives every window a border and every dialog a title bar).
    "awesome": Desktop("x11", ("awesome",),
                       policies=(DECORATES_EVERY_WINDOW, PLACES_DIALOGS_ITSELF, NEW_WINDOWS_TAKE_KEYBOARD),
                       path=(USER_PATH, KEYBOARD, PLACEMENT)),
    # A tiling window manager that stacks by layers alone, with no
    # configuration of its own (no bspwmrc: its defaults).
    "bspwm": Desktop("x11", ("bspwm",),
                     policies=(DECORATES_EVERY_WINDOW, FRAME_AT_REQUESTED_POSITION, PLACES_DIALOGS_ITSELF,
                               NEW_WINDOWS_TAKE_KEYBOARD),
                     path=(USER_PATH, KEYBOARD)),
    # An X server with no window manager: a kiosk, a bare session.
    "no-window-manager": Desktop("x11", (), suites={"no_window_manager": ("test_no_window_manager.py",)}),
    # GNOME on Xorg: mutter as the X11 window manager.
    "mutter-x11": Desktop("x11", ("mutter", "--x11", "--replace"), policies=(QUIET_WINDOWS_BELOW_FOCUS,),
                          path=(USER_PATH, KEYBOARD, SWITCH_AS_SPLASH_ENDS, PLACEMENT)),
    "mutter": Desktop("mutter", policies=(NEW_WINDOWS_TAKE_KEYBOARD,), path=(USER_PATH, KEYBOARD),
                      suites={"menus_all_day_mutter": (MENUS_ALL_DAY,)}),
    "mutter-xwayland": Desktop("mutter", xwayland=True, path=(USER_PATH,)),
    # An output whose mode and rotation change while the program runs.
    "mutter-output-changes": Desktop("mutter", policies=(NEW_WINDOWS_TAKE_KEYBOARD,),
                                     suites={"screens_output_changes": ("test_screens.py",)}),
    # GNOME at 125 %: the program learns the fractional scale through the
    # fractional-scale protocol (Qt 6.5 and later, mutter 44 and later).
    "mutter-125": Desktop("mutter", scale=1.25, policies=(NEW_WINDOWS_TAKE_KEYBOARD,), requires="fractional_scale",
                          suites={"fractional_scale": ("test_fractional_scale.py",)}),
    "kwin-wayland": Desktop("kwin-wayland", path=(USER_PATH,), suites={"menus_all_day_kwin": (MENUS_ALL_DAY,)}),
    # KWin through XWayland where Xwayland pairs its windows with their
    # Wayland surfaces by the xwayland_shell_v1 protocol (Xwayland 23.1 and
    # later); older ones pair them by surface numbers, in a race that now
    # and then loses a window.
    "kwin-wayland-xwayland": Desktop("kwin-wayland", xwayland=True, policies=(KEEPS_MINIMISE,), path=(USER_PATH,),
                                     requires="xwayland_shell"),
    # sway, the tiling compositor of wlroots, with Debian's configuration.
    "sway": Desktop("sway", policies=(NO_KEYBOARD_OVER_FULL_SCREEN, FULL_SCREEN_TAKES_KEYBOARD),
                    path=(USER_PATH, KEYBOARD)),
    "sway-xwayland": Desktop("sway", xwayland=True, policies=(NO_KEYBOARD_OVER_FULL_SCREEN,), path=(USER_PATH,)),
    # labwc, the stacking compositor of wlroots (Debian 13 on), with a
    # configuration of its defaults.
    "labwc": Desktop("labwc", policies=(NEW_WINDOWS_TAKE_KEYBOARD,), path=(USER_PATH, KEYBOARD),
                     suites={"menus_all_day_labwc": (MENUS_ALL_DAY,)}, release_programs=LABWC),
    "labwc-xwayland": Desktop("labwc", xwayland=True, path=(USER_PATH, PLACEMENT), release_programs=LABWC),
    "weston": Desktop("weston", policies=(NEW_WINDOWS_TAKE_KEYBOARD, KEYBOARD_AFTER_CLOSE_ANIMATION),
                      path=(USER_PATH, KEYBOARD), suites={"menus_all_day_weston": (MENUS_ALL_DAY,)}),
    "weston-xwayland": Desktop("weston", xwayland=True,
                               policies=(FRAME_AT_REQUESTED_POSITION, KEYBOARD_AFTER_CLOSE_ANIMATION,
                                         PLACES_DIALOGS_ITSELF),
                               path=(USER_PATH,)),
    # Screens that change while the program runs.
    "xephyr-openbox": Desktop("xephyr", OPENBOX, policies=(KEEPS_MINIMISE,),
                              suites={"screens_resized": ("test_screens.py",)}),
    "weston-2-outputs": Desktop("weston", outputs=2, policies=(KEYBOARD_AFTER_CLOSE_ANIMATION,),
                                suites={"screens_two_outputs": ("test_screens.py",)}),
    "weston-2-outputs-xwayland": Desktop("weston", xwayland=True, outputs=2,
                                         policies=(FRAME_AT_REQUESTED_POSITION, KEYBOARD_AFTER_CLOSE_ANIMATION),
                                         suites={"screens_two_outputs_xwayland": ("test_screens.py",)}),
}

assert all(set(d.policies) <= set(POLICIES) for d in DESKTOPS.values()), "a policy the table does not name"


def lacks(name, list_path=programs.LIST, os_release=programs.OS_RELEASE):
    """The programs of the desktop named name that programs.list does not
    list for this machine's Debian release (none where it is in this
    release's matrix)."""
    listed = programs.read(list_path, os_release)
    return [program for program in DESKTOPS[name].release_programs if program not in listed]


def in_release(name, list_path=programs.LIST, os_release=programs.OS_RELEASE):
    """True when the desktop named name is in this release's matrix."""
    return not lacks(name, list_path, os_release)


def entries(everywhere=False, os_release=programs.OS_RELEASE):
    """[(CTest entry name, files, desktop)]: every entry of this release's
    matrix (os_release says which), those whose desktop the machine cannot
    offer left out unless everywhere."""
    found = []
    for name, desktop in DESKTOPS.items():
        if not in_release(name, os_release=os_release):
            continue
        if not everywhere and desktop.requires and not _offered(desktop.requires):
            continue
        for suite, files in desktop.suites.items():
            found.append((suite, tuple(files), name))
        if desktop.path:
            found.append((f"desktop_{name}", tuple(desktop.path), name))
    return found


def desktops_running(file):
    """The desktops whose entries run the test file (its name), in the
    table's order (this release's)."""
    name = Path(file).name
    return [desktop for desktop in DESKTOPS
            if any(name in files for _, files, d in entries(everywhere=True) if d == desktop)]


def _offered(requirement):
    if requirement == "fractional_scale":
        # Both the toolkit's Wayland client and the compositor speak the
        # protocol: its interface name is in their libraries.
        name = b"\0wp_fractional_scale_manager_v1\0"
        libraries = Path("/usr/lib")
        qt = list(libraries.glob("*/libQt6WaylandClient.so.6*"))
        mutter = list(libraries.glob("*/mutter-*/libmutter-*.so*")) + list(libraries.glob("*/libmutter-*.so*"))
        return any(name in p.read_bytes() for p in qt) and any(name in p.read_bytes() for p in mutter)
    if requirement == "xwayland_shell":
        # The protocol's interface name is in the binary of an Xwayland that
        # speaks it.
        for folder in ("/usr/bin", "/usr/local/bin"):
            binary = Path(folder) / "Xwayland"
            if binary.exists():
                return b"\0xwayland_shell_v1\0" in binary.read_bytes()
        return False
    raise ValueError(f"unknown requirement {requirement}")


def _main():
    """Prints the entries for CMake, one a line: name, files (separated by
    commas) and desktop, separated by spaces. Fails when a test file is run
    by no entry."""
    run = {file for _, files, _ in entries(everywhere=True) for file in files}
    here = Path(__file__).resolve().parents[1]
    unrun = sorted(p.name for p in here.glob("test_*.py") if p.name not in run)
    if unrun:
        sys.exit(f"{here}: no entry of the desktop matrix runs {', '.join(unrun)} (add them in {__file__})")
    for name, files, desktop in entries():
        print(name, ",".join(files), desktop)


if __name__ == "__main__":
    _main()
