#include "ui/launcher.h"

#include "quorlith/identity.h"
#include "ui/platform.h"
#include "ui/registry.h"

#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>
#endif

#include <string>

namespace ui {
namespace {

Registry *&replacedRegistry()
{
    static Registry *instance = nullptr;
    return instance;
}

ProgramStarter &programStarter()
{
    static ProgramStarter instance;
    return instance;
}

FileTest &fileTest()
{
    static FileTest instance;
    return instance;
}

const QString msinfoFile = QStringLiteral("\\MSINFO32.EXE");

bool startRealProgram(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The program itself is executed (execve on Unix, CreateProcess on
    // Windows) with an empty argument list; no shell reads the path, so a
    // value such as "x; touch y" can only name a file. startDetached reports
    // a program that could not be executed as false.
    return QProcess::startDetached(localPath(path), {});
}

bool isRealPlainFile(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(native.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES
        && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#else
    const QFileInfo info(localPath(path));
    return info.isFile() && !info.isHidden();
#endif
}

// One lookup of StartSysInfo, with its strings as the registry takes them.
bool lookUp(const char *key, const char *value, QString &path)
{
    std::uint32_t root = Registry::localMachine;
    std::string keyName = key;
    std::string valueName = value;
    std::string text = path.toLocal8Bit().toStdString();
    const bool found = GetKeyValue(registry(), root, keyName, valueName, text);
    path = QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    return found;
}

} // namespace

void setRegistry(Registry *registry) { replacedRegistry() = registry; }
void setProgramStarter(ProgramStarter starter) { programStarter() = std::move(starter); }
void setFileTest(FileTest test) { fileTest() = std::move(test); }

Registry &registry()
{
    if (Registry *replaced = replacedRegistry())
        return *replaced;
    return Registry::machine();
}

QString localPath(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    QString local = path;
    return local.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
}

bool startProgram(const QString &path)
{
    if (const auto &replaced = programStarter())
        return replaced(path);
    return startRealProgram(path);
}

bool plainFileExists(const QString &path)
{
    if (const auto &replaced = fileTest())
        return replaced(path);
    return isRealPlainFile(path);
}

void startSysInfo()
{
    // One handler for every failure below: a lookup's error or a start that
    // fails ends in the message box, and nothing after it is tried.
    QString path;
    try {
        if (lookUp("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) {
            if (startProgram(path))
                return;
        } else if (lookUp("SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", path)
                   && plainFileExists(path + msinfoFile)) {
            path += msinfoFile;
            if (startProgram(path))
                return;
        }
    } catch (...) {
    }
    messageBox({QStringLiteral("System Information Is Unavailable At This Time"),
                QString::fromUtf8(quorlith::identity::title), Buttons::Ok});
}

} // namespace ui
