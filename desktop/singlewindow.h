#pragma once

#include "desktop/desktop.h"

#include <QPointer>

namespace desktop {

// Shows the one window of its kind that `window` keeps, creating it with
// `create` when there is none (a closed window is deleted, and the next one
// starts with its design-time values), in front and active.
template<typename Window, typename Create>
void showSingleWindow(QPointer<Window> &window, Create create)
{
    if (!window)
        window = create();
    desktop::bringToFront(window);
}

} // namespace desktop
