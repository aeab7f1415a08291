#pragma once

class QWidget;

// Asks the window manager to frame a top-level window with a border only: no
// title bar, no buttons, not resizable. The toolkit's own window hints cannot
// say this (a window without a title hint gets no frame at all on X11), so
// the frame is requested directly. Call before the window is first shown;
// the request is renewed each time it is shown. Has no effect off X11.
void keepBorderOnlyFrame(QWidget *window);
