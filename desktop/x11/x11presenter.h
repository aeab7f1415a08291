#pragma once

#include "desktop/presenter.h"

namespace desktop {

// An image presenter for window on an X server, or null where the program
// does not run on one or the screen's pixels are not 32-bit RGB as a
// Format_RGB32 image holds them.
std::unique_ptr<ImagePresenter> x11Presenter(QWidget *window);

} // namespace desktop
