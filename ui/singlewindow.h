#pragma once

#include <QPointer>
#include <QWidget>

namespace ui {

// Shows the one window of its kind that `window` keeps, creating it with
// `create` when there is none (a closed window is deleted, and the next one
// starts with its design-time values), and brings it to the front with the
// focus.
template<typename Window, typename Create>
void showSingleWindow(QPointer<Window> &window, Create create)
{
    if (!window)
        window = create();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace ui
