#pragma once

#include "desktop/presenter.h"

namespace desktop {

// An image presenter for window on a Wayland compositor, or null where
// there is none to talk to or the window's pixels are not whole device
// pixels of its surface (a fractional scale, which Qt's backing store
// handles).
std::unique_ptr<ImagePresenter> waylandPresenter(QWidget *window);

} // namespace desktop
