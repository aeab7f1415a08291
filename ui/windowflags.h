#pragma once

class QWidget;

// Window-manager facts the toolkit's window flags cannot state on X11. Each
// call is made once, before the window is first shown; the facts are renewed
// every time the window is shown, as window managers drop them when a window
// is withdrawn and the toolkit rewrites its own hints.
namespace ui {

// Keeps a top-level window out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR on X11; a tool window elsewhere).
void keepOutOfTaskbar(QWidget *window);

enum class Frame {
    BorderOnly,  // a border and nothing else: no title bar, no buttons, not resizable
    FixedDialog, // title bar with a close button, no minimise or maximise, not resizable
};

// Asks the window manager for this frame (Motif hints on X11; elsewhere the
// toolkit's flags already say it).
void keepFrame(QWidget *window, Frame frame);

} // namespace ui
