#pragma once

#include <QString>

#include <functional>

// The system-information launcher and its ties to the operating system: the
// registry, the file test and the process launch, each replaceable by tests.
namespace ui {

class Registry;

using ProgramStarter = std::function<bool(const QString &path)>;
using FileTest = std::function<bool(const QString &path)>;

// Replace (or, with nullptr or an empty function, restore) the real ones.
void setRegistry(Registry *registry);
void setProgramStarter(ProgramStarter starter);
void setFileTest(FileTest test);

// The registry StartSysInfo reads: Registry::machine() unless replaced.
Registry &registry();

// A registry path in this system's form: where folders are separated by '/',
// a '\' separates folders too.
QString localPath(const QString &path);

// Starts the program at `path` directly, with no arguments and never through
// a shell, in a normal window. False when it cannot be started (no such file,
// not executable, empty path).
bool startProgram(const QString &path);

// True when `path` names a file that is not a folder, not hidden and (on
// Windows) not a system file.
bool plainFileExists(const QString &path);

// Finds the system-information tool through the registry and starts it, or
// says in a message box that it is unavailable:
//   1. "SOFTWARE\Microsoft\Shared Tools\MSINFO" value "PATH": start it.
//   2. Else "SOFTWARE\Microsoft\Shared Tools Location" value "MSINFO", a
//      folder: start "MSINFO32.EXE" in it if that file exists.
//   3. Else, and on any failure of 1 or 2, the message box.
// A failed start in 1 does not try 2.
void startSysInfo();

} // namespace ui
