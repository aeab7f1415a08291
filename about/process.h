#pragma once

#include "hook/hook.h"

#include <QString>

// Starting a program and testing for a file.
namespace about {

// A registry path in this system's form: where folders are separated by '/',
// a '\' separates folders too.
QString localPath(const QString &path);

// Starts the program at `path` directly, with no arguments and never through
// a shell, in a normal window. False when it cannot be started (no such file,
// not executable, empty path).
extern hook::Hook<bool(const QString &path)> startProgram;

// True when `path` names a file that is not a folder, not hidden and (on
// Windows) not a system file.
extern hook::Hook<bool(const QString &path)> plainFileExists;

} // namespace about
