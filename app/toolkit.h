#pragma once

#include <QApplication>

#include <memory>

// The toolkit's start, as the program needs it.
//
// The program takes no arguments, and the toolkit sees none either: Qt's own
// options (-platform, -stylesheet FILE, -reverse, ...) would start a program
// with no window, make it read a file, or mirror its windows.
//
// Without a window system to show its windows on (no DISPLAY or
// WAYLAND_DISPLAY, or one that cannot be reached, after every platform in
// Qt's list was tried) the program says so in one line and ends with status
// 1, instead of the toolkit's abort, which leaves a core file where core
// dumps are on. Qt's own messages while it starts are held until it has
// started, then go out as they came: one that did start prints what it
// printed before.
std::unique_ptr<QApplication> startToolkit();
