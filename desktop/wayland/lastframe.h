#pragma once

// A window's last frame answered before the window hides, for the toolkits
// whose Wayland client can destroy a frame callback twice.
//
// Qt's Wayland client asks the compositor for a frame callback at each commit
// of a window, on a queue that a thread of its own dispatches; the callback's
// handler destroys the callback there. When the window hides, the main
// thread destroys the callback it still has. Before Qt 6.4.3 nothing kept the
// two apart: a window hiding as the compositor answers its last frame (a menu
// closed just after its highlight moved) had its callback destroyed on both
// threads, and the program died (libwayland's "wl_proxy_unref: Assertion
// 'proxy->refcount > 0' failed", or memory freed twice). Qt 6.4.3 and 6.5
// guard the callback with a lock.

namespace desktop::wayland {

// Whether the running Qt's Wayland client has that race (before 6.4.3).
bool toolkitRacesFrameCallbacks();

// From now on, each window of the program that has been exposed since it
// was shown waits, as it starts to hide and before Qt drops its surface,
// until no frame callback of it is left for the compositor to answer (also
// when Qt counts the window as no longer exposed because an answer is
// late): it asks Qt for an update of the window, which Qt
// delivers only while no callback waits, and asks again each time Qt's frame
// thread has posted the end of an answer's handling. While it waits, which
// is a frame at most where the compositor shows the window, events other
// than the user's input are handled; the user's input waits for it. It waits
// frameAnswerLimitMs at most, for a compositor that does not answer (a
// window it does not show): mutter on two busy processors has taken 150 ms,
// and once more than 500 ms, to answer a window that lost the keyboard. A build that does not read
// Qt's private interface (which alone can ask again) waits that long
// whenever a callback waits.
void answerLastFrameBeforeHiding();

inline constexpr int frameAnswerLimitMs = 500;

} // namespace desktop::wayland
