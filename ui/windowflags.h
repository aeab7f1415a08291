#pragma once

class QWidget;

namespace ui {

// Keeps a top-level window out of the taskbar and the window switcher, in a
// way the window manager sees (_NET_WM_STATE_SKIP_TASKBAR on X11). Call
// before the window is first shown.
void keepOutOfTaskbar(QWidget *window);

} // namespace ui
