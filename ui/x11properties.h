#pragma once

// The X11 side of ui/windowmanager: window properties and requests that Qt
// offers no flag for. Compiled only where X11 is; each function does
// nothing unless the program runs on the xcb platform.

#include <initializer_list>
#include <optional>

class QPoint;

class QWidget;

namespace ui::x11 {

// True when the program talks to an X server.
bool isActive();

// True when that X server is XWayland, whose window manager is a Wayland
// compositor's.
bool isXwayland();

// Adds the named _NET_WM_STATE atoms to window's state: in the property
// while the window is unmapped (the window manager reads it at map time)
// and by a client message when it is mapped.
void addNetWmStates(QWidget *window, std::initializer_list<const char *> states);

// Motif hints for a fixed dialog: title bar with menu and close, no
// minimise or maximise, no resizing.
void setFixedDialogMotifHints(QWidget *window);

// Moves the keyboard focus to window now, if one of the program's own
// windows has it (a client may move the focus between its own windows).
void focusOwnWindow(QWidget *window);

// Where the X server has window's top-left corner, in root coordinates.
std::optional<QPoint> rootPosition(QWidget *window);

// Tells the toolkit where window really is, as window managers do after
// moving a frame (a synthetic ConfigureNotify in root coordinates).
void announcePosition(QWidget *window, QPoint rootPosition);

} // namespace ui::x11
