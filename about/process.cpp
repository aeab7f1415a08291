#include "about/process.h"

#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>
#endif

namespace about {
namespace {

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

} // namespace

QString localPath(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    QString local = path;
    return local.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
}

hook::Hook<bool(const QString &)> startProgram(startRealProgram);
hook::Hook<bool(const QString &)> plainFileExists(isRealPlainFile);

} // namespace about
