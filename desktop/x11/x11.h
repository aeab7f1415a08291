#pragma once

// Window properties and requests of the X11 backend that Qt offers no flag
// for, through xcb, the library Qt itself talks to the X server with.
// Compiled only where X11 is; each function does nothing unless the program
// runs on the xcb platform.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

class QPoint;

class QWidget;

namespace desktop::x11 {

// Adds the named _NET_WM_STATE atoms to window's state: in the property
// while the window is unmapped (the window manager reads it at map time)
// and by a client message when it is mapped.
void addNetWmStates(QWidget *window, std::initializer_list<const char *> states);

// Asks the window manager for the named _NET_WM_STATE of a mapped window
// anew: to remove it, then to add it again.
void renewNetWmState(QWidget *window, const char *state);

// Writes window's _NET_WM_WINDOW_TYPE: the one named type.
void setWindowType(QWidget *window, const char *type);

// Motif hints for a fixed dialog: title bar with menu and close, no
// minimise or maximise, no resizing.
void setFixedDialogMotifHints(QWidget *window);

// True when the window manager lists the atom in _NET_SUPPORTED.
bool supports(const char *atom);

// True when a window manager manages the program's screen: it owns the
// screen's WM_Sn selection (ICCCM 4.3). Without one, nobody gives a new
// window the keyboard, and a client moves the focus itself.
bool windowManagerRunning();

// The name the window manager gives itself (EWMH's _NET_WM_NAME of its
// _NET_SUPPORTING_WM_CHECK window); empty when it gives none.
std::string windowManagerName();

// True when the X server is a Wayland compositor's Xwayland: it announces
// the XWAYLAND extension (Xwayland 23.1 and later) or, before, names its
// outputs XWAYLAND0, XWAYLAND1, ...
bool isXWayland();

// Asks the window manager to activate window (_NET_ACTIVE_WINDOW, source
// indication: an application) in answer to the user's event at time.
void requestActivation(QWidget *window, std::uint32_t time);

// True when the X server has the keyboard focus on one of the program's
// windows.
bool programHasFocus();

// True when the X server has the keyboard focus in another program's
// window: a top-level window the window manager manages (ICCCM 4.1.3.1: it
// has WM_STATE), or one inside it. Not when the focus is on no window, on
// the root, or on a window of the window manager's own.
bool anotherProgramHasFocus();

// The X atom of name; 0 off X11.
std::uint32_t atom(const char *name);

// The atom of the property of window that event (an xcb event, as a native
// event filter is handed it) says changed; 0 for any other event.
std::uint32_t changedProperty(const void *event, QWidget *window);

// True when window's _NET_WM_STATE holds the named state.
bool hasNetWmState(QWidget *window, const char *state);

// Moves the keyboard focus to window as of time, the user's event that asks
// for it (a client may move the focus between its own windows; the server
// ignores a request older than the focus's last change).
void setFocus(QWidget *window, std::uint32_t time);

// Returns once the X server has carried out every request sent before.
void sync();

// Where the X server has window's top-left corner, in root coordinates.
std::optional<QPoint> rootPosition(QWidget *window);

// Asks the window manager to move window's inside to rootPosition (a
// configure request; the toolkit's windows have static gravity, under which
// the request's position is the inside's).
void moveInside(QWidget *window, QPoint rootPosition);

// Tells the toolkit where window really is, as window managers do after
// moving a frame (a synthetic ConfigureNotify in root coordinates).
void announcePosition(QWidget *window, QPoint rootPosition);

} // namespace desktop::x11
