#pragma once

class QWidget;

// What the program asks of the window manager or compositor beyond the
// toolkit's window flags. Every request may be refused by the system; the
// program then simply goes on with what it got.
//
// On X11 the requests are window properties and client messages (Qt offers
// no flag for them); on Wayland there is no protocol for most of them, and
// they do nothing.
namespace ui {

// Keeps a top-level window out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on X11, renewed
// each time the window is shown; a tool window on systems whose toolkit
// knows the flag; nothing on Wayland, which has no taskbar protocol).
void keepOutOfTaskbar(QWidget *window);

// Asks for a fixed dialog frame: a title bar with a close button and no
// minimise or maximise button (Motif hints on X11, which the toolkit writes
// only from its own flags; elsewhere the toolkit's flags say it).
void keepFixedDialogFrame(QWidget *window);

// Makes window the active window with the keyboard focus, as a user's
// click would. On X11, while one of the program's own windows has the
// focus, the focus moves at once (the window manager's activation is
// asynchronous, and a key typed in between would be lost); the window
// manager is asked to activate the window in any case.
void activate(QWidget *window);

// Shows window in front of the program's other windows, active, as a click
// on its taskbar entry would. Where the system may ignore a program's request
// to raise or activate its own window (Wayland compositors without the
// activation protocol, weston's XWayland window manager) and the keyboard is still
// in the program's window that had it a moment later, the window is
// shown anew, which every system puts in front, at a place of the system's
// choosing.
void bringToFront(QWidget *window);

// Keeps the toolkit's idea of where window is in step with the screen, so
// its menus open under their titles. Some window managers (weston's for
// XWayland) place a window without telling the program where; on X11 the
// position is then read from the X server whenever the window is activated
// or one of its menus opens, and the menu is moved by what was missed.
void trackPlacement(QWidget *window);

} // namespace ui
