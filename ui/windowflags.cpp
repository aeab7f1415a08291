#include "ui/windowflags.h"

#include <QWidget>

namespace ui {

void keepOutOfTaskbar(QWidget *window)
{
    // Qt marks tool windows with _NET_WM_STATE_SKIP_TASKBAR and
    // _NET_WM_STATE_SKIP_PAGER on X11, and keeps them off the taskbar
    // elsewhere.
    window->setWindowFlag(Qt::Tool, true);
}

} // namespace ui
