#pragma once

// What Qt's Wayland platform tells of its connection and its windows. The
// only place the program reads Qt's private platform interface, which has no
// compatibility promise: a build without it (QUORLITH_QT_PRIVATE off) knows
// no window's surface, and the canvas is then shown through Qt's own backing
// store.

struct wl_display;
struct wl_surface;
class QWindow;

namespace desktop::wayland {

// Qt's connection to the compositor, or null where Qt does not run on
// Wayland or does not tell it.
wl_display *qtDisplay();

// Whether qtSurface can tell a window's surface in this build.
bool qtSurfacesKnown();

// The surface Qt made for window, or null before it exists (it is never
// made here) or where qtSurfacesKnown is false.
wl_surface *qtSurface(QWindow *window);

// Where Qt's platform window for window lies in memory (the start of the
// whole object, as dynamic_cast<const void *> tells of any object), to tell
// the events Qt posts to it from the others: Qt's Wayland windows are
// objects that Qt's other threads post calls to. Null before the window is
// made, or where this build does not read Qt's private interface.
const void *qtPlatformWindowAddress(QWindow *window);

// Asks Qt's platform window once more for the update the window waits for
// (QWindow::requestUpdate asks only once until the update comes). False
// where this build cannot.
bool qtAskForUpdateAgain(QWindow *window);

} // namespace desktop::wayland
