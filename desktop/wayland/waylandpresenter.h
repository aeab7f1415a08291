#pragma once

#include "desktop/presenter.h"
#include "hook/hook.h"

namespace desktop {

// An image presenter for window on a Wayland compositor, or null where
// there is none to talk to, this build knows no window's surface, or the
// window's pixels are not whole device pixels of its surface (a fractional
// scale, which Qt's backing store handles).
std::unique_ptr<ImagePresenter> waylandPresenter(QWidget *window);

// Makes the memory file a buffer's pixels go in (memfd_create with the given
// name); -1 where the system gives none. Tests replace it.
extern hook::Hook<int(const char *name)> makeBufferMemory;

} // namespace desktop
