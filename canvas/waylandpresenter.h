#pragma once

#include "canvas/presenter.h"

namespace canvas {

// An image presenter for window on a Wayland compositor, or null where
// there is none to talk to or the window's pixels are not whole device
// pixels of its surface (a fractional scale, which Qt's backing store
// handles).
std::unique_ptr<ImagePresenter> waylandPresenter(QWidget *window);

} // namespace canvas
