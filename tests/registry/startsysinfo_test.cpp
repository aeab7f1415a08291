/*
 * Drives frmAbout::StartSysInfo through its registry lookups, and tests about::startProgram and
 * about::plainFileExists on their own. A fake registry answers the lookups and message boxes are
 * recorded instead of shown; init() empties these records before each test. The lookup tests also
 * replace the program starter, so they compare what would have been started. The tests that really
 * start something run shell scripts in a temporary folder, detect the run by a marker file, and
 * are skipped where there is no Unix shell.
 */
#include "about/frmabout.h"
#include "about/process.h"
#include "fakeregistry.h"
#include "messagebox/messagebox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>

using namespace std::string_literals;
using registry::Registry;

namespace {

const char *const msinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char *const locationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
const QString unavailable = QStringLiteral("System Information Is Unavailable At This Time");

// What the second key's folder holds.
enum class Folder { Missing, WithTool, WithoutTool, ToolIsAFolder };

// An executable shell script that writes "ran" into `marker` when it runs.
bool writeScript(const QString &path, const QString &marker)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The single quotes let the marker's path contain spaces; the path itself must not contain a
    // single quote.
    file.write("#!/bin/sh\necho ran > '" + QFile::encodeName(marker) + "'\n");
    // Closed before anyone runs it: the text must have reached the disk, and Linux refuses to
    // execute a file that is still open for writing.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Lets a Folder travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Folder)

class StartSysInfoTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one.
    void init();

    void lookups_data();
    void lookups();
    void aStandardUserFindsTheTool_data();
    void aStandardUserFindsTheTool();

    void startProgram_data();
    void startProgram();
    void startsTheFileNotAShellCommand();
    void registryValueStartsOnlyTheFileItNames();

    void plainFileExists_data();
    void plainFileExists();

private:
    FakeRegistry m_registry;
    QList<messagebox::MessageRequest> m_messages;
    QStringList m_started;
    // The two replacements come after the members their lambdas use, so they are destroyed first
    // and never refer to a dead record. The program starter is not replaced here, because some
    // tests need the real one.
    const hook::Replacement<registry::Registry &()> m_useRegistry{
        registry::current, [this]() -> registry::Registry & { return m_registry; }};
    const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> m_messageBox{
        messagebox::messageBox, [this](const messagebox::MessageRequest &request) {
            m_messages.append(request);
            return messagebox::Answer::Ok;
        }};
};

void StartSysInfoTest::init()
{
    // Assigning to the same object drops values, results and recorded opens of the previous row,
    // while the reference handed out by m_useRegistry stays valid.
    m_registry = FakeRegistry();
    m_messages.clear();
    m_started.clear();
}

// Each row describes the two registry values and what the fake starter returns, then what must
// come of it: the paths started, whether the message appears, and which keys are opened in which
// order.
void StartSysInfoTest::lookups_data()
{
    QTest::addColumn<int>("pathType"); // -1: no "PATH" value
    QTest::addColumn<QByteArray>("pathData");
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<bool>("denied");
    QTest::addColumn<bool>("startSucceeds");
    QTest::addColumn<QStringList>("started"); // "<dir>" stands for the second key's folder
    QTest::addColumn<bool>("message");
    QTest::addColumn<QStringList>("keys");

    const QStringList both{msinfoKey, locationKey};
    const QStringList first{msinfoKey};
    const QString tool = QStringLiteral("<dir>\\MSINFO32.EXE");
    const QByteArray none;

    QTest::newRow("both missing") << -1 << none << Folder::Missing << false << true << QStringList() << true << both;
    QTest::newRow("first missing, folder holds the tool")
        << -1 << none << Folder::WithTool << false << true << QStringList{tool} << false << both;
    QTest::newRow("first missing, folder without the tool")
        << -1 << none << Folder::WithoutTool << false << true << QStringList() << true << both;
    QTest::newRow("first missing, tool name is a folder")
        << -1 << none << Folder::ToolIsAFolder << false << true << QStringList() << true << both;
    // A failed start is reported to the user and not tried again: one start, then the message.
    QTest::newRow("first missing, tool fails to start")
        << -1 << none << Folder::WithTool << false << false << QStringList{tool} << true << both;
    // The length is given because a plain C string would stop at the NUL: 18 characters and the
    // NUL make 19.
    QTest::newRow("first found and started") << 1 << QByteArray("/opt/tools/sysinfo\0", 19) << Folder::WithTool << false
                                             << true << QStringList{"/opt/tools/sysinfo"} << false << first;
    // Once the first value is found it decides the outcome. Its program fails to start, yet the
    // second key is not opened, although its folder holds the tool.
    QTest::newRow("first names a missing program")
        << 1 << QByteArray("/nonexistent/msinfo32\0", 22) << Folder::WithTool << false << false
        << QStringList{"/nonexistent/msinfo32"} << true << first;
    // A type 2 value leaves the caller's text as it was, which is empty here, so the start is
    // tried with an empty path and fails.
    QTest::newRow("first of another type") << 2 << QByteArray("%ProgramFiles%\\x\0", 17) << Folder::WithTool << false
                                           << false << QStringList{""} << true << first;
    // The trailing zero byte is dropped and the rest is read from last to first: 01, 23, 45 give
    // "1", "23", "45", and with the prefix "&h12345".
    QTest::newRow("first a number") << 4 << QByteArray("\x45\x23\x01\x00", 4) << Folder::WithTool << false << false
                                    << QStringList{"&h12345"} << true << first;
    // A value of size 0 raises the reader's error. That ends the lookup with the message, without
    // a look at the second key.
    QTest::newRow("first of size 0") << 1 << QByteArray("") << Folder::WithTool << false << true << QStringList()
                                     << true << first;
    // Unlike size 0, a value too large for the reader's buffer counts as not found, so the second
    // key gets its turn.
    QTest::newRow("first longer than the buffer")
        << 1 << QByteArray(2000, 'x') << Folder::WithTool << false << true << QStringList{tool} << false << both;
    // The refusal applies to both keys, so nothing is started even though both values exist.
    QTest::newRow("access denied") << 1 << QByteArray("/opt/tools/sysinfo\0", 19) << Folder::WithTool << true << true
                                   << QStringList() << true << both;
}

void StartSysInfoTest::lookups()
{
    QFETCH(int, pathType);
    QFETCH(QByteArray, pathData);
    QFETCH(Folder, folder);
    QFETCH(bool, denied);
    QFETCH(bool, startSucceeds);
    QFETCH(QStringList, started);
    QFETCH(bool, message);
    QFETCH(QStringList, keys);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (folder == Folder::WithTool) {
        QFile tool(dir.filePath("MSINFO32.EXE"));
        // Opening for writing creates the file. An empty one will do, since the replaced starter
        // does not run it.
        QVERIFY(tool.open(QIODevice::WriteOnly));
    } else if (folder == Folder::ToolIsAFolder) {
        QVERIFY(QDir(dir.path()).mkdir("MSINFO32.EXE"));
    }
    if (pathType >= 0)
        m_registry.values.push_back({msinfoKey, "PATH", std::uint32_t(pathType), pathData.toStdString()});
    if (folder != Folder::Missing)
        m_registry.values.push_back({locationKey, "MSINFO", 1, QFile::encodeName(dir.path()).toStdString() + '\0'});
    if (denied)
        m_registry.openResult = Registry::accessDenied;
    // Kept local to the test, because the startProgram tests below need the real function.
    const hook::Replacement starter(about::startProgram, [&](const QString &path) {
        m_started.append(path);
        return startSucceeds;
    });

    frmAbout::StartSysInfo();

    // The folder's name is known only at run time, so the placeholder of the data rows is filled
    // in here.
    started.replaceInStrings(QStringLiteral("<dir>"), dir.path());
    QCOMPARE(m_started, started);
    QStringList opened;
    for (const std::string &key : m_registry.openedKeys())
        opened.append(QString::fromStdString(key));
    // Compares order and number too: a list with only the first key shows that the second was left
    // alone.
    QCOMPARE(opened, keys);
    for (const auto &open : m_registry.opens)
        QCOMPARE(open.root, Registry::localMachine);
    QCOMPARE(m_messages.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(m_messages[0].text, unavailable);
        QCOMPARE(m_messages[0].title, QStringLiteral("Quorlith"));
        QCOMPARE(m_messages[0].buttons, messagebox::Buttons::Ok);
    }
}

void StartSysInfoTest::aStandardUserFindsTheTool_data()
{
    QTest::addColumn<bool>("firstKey"); // else only the second key names the folder
    QTest::newRow("through the first key") << true;
    QTest::newRow("through the second key") << false;
}

// The tool is installed, the user holds only the read rights on
// HKEY_LOCAL_MACHINE: it is found and started, never reported unavailable.
void StartSysInfoTest::aStandardUserFindsTheTool()
{
    QFETCH(bool, firstKey);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile tool(dir.filePath("MSINFO32.EXE"));
    QVERIFY(tool.open(QIODevice::WriteOnly));
    tool.close();
    // The lookups now have to manage with the rights a standard user is granted.
    m_registry.grantedAccess = FakeRegistry::standardUserAccess;
    if (firstKey)
        m_registry.values.push_back({msinfoKey, "PATH", 1, "/opt/tools/sysinfo\0"s});
    m_registry.values.push_back({locationKey, "MSINFO", 1, QFile::encodeName(dir.path()).toStdString() + '\0'});
    const hook::Replacement starter(about::startProgram, [&](const QString &path) {
        m_started.append(path);
        return true;
    });

    frmAbout::StartSysInfo();

    // With firstKey set both values exist and the first must win; otherwise the path is the second
    // key's folder joined to the tool's name with a backslash.
    QCOMPARE(m_started, QStringList{firstKey ? QStringLiteral("/opt/tools/sysinfo") : dir.path() + "\\MSINFO32.EXE"});
    QCOMPARE(m_messages.size(), 0);
}

// The rows only name a setup, because the paths depend on a temporary folder that the test makes
// itself.
void StartSysInfoTest::startProgram_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("starts");

    QTest::newRow("script") << "script" << true;
    QTest::newRow("script by a path with backslashes") << "backslashes" << true;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("file that is not executable") << "plain" << false;
    QTest::newRow("empty path") << "empty" << false;
    QTest::newRow("name found nowhere") << "bare" << false;
}

void StartSysInfoTest::startProgram()
{
#ifndef Q_OS_UNIX
    QSKIP("The scripts started here are Unix shell scripts.");
#endif
    QFETCH(QString, setup);
    QFETCH(bool, starts);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString marker = dir.filePath("marker");
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString script = dir.filePath("sub/tool");
    QVERIFY(writeScript(script, marker));
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // A script like the other one but without the execute permission. If something fed it to a
    // shell anyway, the marker would give that away.
    plain.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    plain.close();

    // The "empty" row matches no branch below and keeps this empty path.
    QString path;
    if (setup == "script")
        path = script;
    else if (setup == "backslashes")
        path = dir.path() + "\\sub\\tool";
    else if (setup == "missing")
        path = dir.filePath("sub/none");
    else if (setup == "folder")
        path = dir.filePath("sub");
    else if (setup == "plain")
        path = plain.fileName();
    else if (setup == "bare")
        path = QStringLiteral("quorlith-no-such-program-anywhere");

    // The script may still be running when startProgram returns, so after a successful start the
    // marker is waited for.
    QCOMPARE(about::startProgram(path), starts);
    if (starts)
        QTRY_VERIFY(QFile::exists(marker));
    else
        QVERIFY(!QFile::exists(marker));
}

void StartSysInfoTest::startsTheFileNotAShellCommand()
{
#ifndef Q_OS_UNIX
    QSKIP("The scripts started here are Unix shell scripts.");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    // A stray "touch y" would write into the current folder, so that has to be the folder where y
    // is looked for.
    QVERIFY(QDir::setCurrent(dir.path()));
    // QVERIFY returns from the function on failure, so a guard puts the folder back. Declared
    // after dir, it runs before the temporary folder is removed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    // A shell would run "x", fail, and then run "touch y", so the start
    // would succeed and create y. Started directly there is no such file.
    QVERIFY(!about::startProgram(QStringLiteral("x; touch y")));
    QVERIFY(!QFile::exists(dir.filePath("y")));

    // A file of exactly that name is what gets started. Through a shell,
    // "<dir>/x" would fail, y would appear and the marker would not.
    const QString marker = dir.filePath("marker");
    QVERIFY(writeScript(dir.filePath("x; touch y"), marker));
    QVERIFY(about::startProgram(dir.filePath("x; touch y")));
    QTRY_VERIFY(QFile::exists(marker));
    QVERIFY(!QFile::exists(dir.filePath("y")));
}

// Takes the whole way from registry value to running process: the starter is not replaced here.
// The second key is absent, so only the first value can have started the script.
void StartSysInfoTest::registryValueStartsOnlyTheFileItNames()
{
#ifndef Q_OS_UNIX
    QSKIP("The scripts started here are Unix shell scripts.");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    const QString marker = dir.filePath("marker");
    QVERIFY(writeScript(dir.filePath("x; touch y"), marker));

    // The value as a Windows path: '\' separates the folders.
    const std::string value = QFile::encodeName(dir.path()).toStdString() + "\\x; touch y" + '\0';
    m_registry.values.push_back({msinfoKey, "PATH", 1, value});
    frmAbout::StartSysInfo();

    QTRY_VERIFY(QFile::exists(marker));
    QVERIFY(!QFile::exists(dir.filePath("y")));
    // No message means that StartSysInfo took the start as successful.
    QVERIFY(m_messages.isEmpty());
}

void StartSysInfoTest::plainFileExists_data()
{
    QTest::addColumn<QString>("relative"); // under the temporary folder; "" for the empty path
    QTest::addColumn<bool>("exists");

    QTest::newRow("file") << "tools/MSINFO32.EXE" << true;
    QTest::newRow("file by a path with backslashes") << "tools\\MSINFO32.EXE" << true;
    QTest::newRow("folder") << "tools" << false;
    QTest::newRow("missing") << "tools/other.exe" << false;
    // This file is created beside the visible one, so the false result comes from its being hidden
    // and not from its absence.
    QTest::newRow("hidden file") << "tools/.MSINFO32.EXE" << false;
    QTest::newRow("empty path") << "" << false;
}

void StartSysInfoTest::plainFileExists()
{
    QFETCH(QString, relative);
    QFETCH(bool, exists);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("tools"));
    for (const char *name : {"tools/MSINFO32.EXE", "tools/.MSINFO32.EXE"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Joined with a backslash, so each row but the empty one also tests that separator. The empty
    // row must give an empty path, not the folder itself.
    const QString path = relative.isEmpty() ? QString() : dir.path() + "\\" + relative;
    QCOMPARE(about::plainFileExists(path), exists);
}

// Message boxes are replaced throughout, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(StartSysInfoTest)
#include "startsysinfo_test.moc"
