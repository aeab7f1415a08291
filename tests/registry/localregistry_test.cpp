/*
 * Checks how LocalRegistry answers, both directly and through RegistryReader::GetKeyValue. The
 * ProgramFolders tests put fake programs into a temporary tree, give its folders as a
 * colon-separated search path, and expect the program found to be readable as the "PATH" value
 * under the MSINFO key. One of them goes through Registry::machine() and the process's own PATH
 * variable. The last test hands the registry its values directly and looks at the raw result codes
 * and sizes.
 */
#include "about/registryreader.h"
#include "registry/localregistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace std::string_literals;
using registry::LocalRegistry;
using registry::Registry;
namespace fs = std::filesystem;

namespace {

const std::string msinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const std::string locationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

// A fresh folder for fake programs, removed afterwards.
class ProgramFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X's in place, so it needs a writable string,
        // and pattern holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "quorlith-registry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path folder(const std::string &name)
    {
        const fs::path path = m_root / name;
        // Also succeeds when the folder is already there.
        fs::create_directories(path);
        return path;
    }

    static fs::path addFile(const fs::path &folder, const std::string &name, bool executable)
    {
        const fs::path path = folder / name;
        // The stream is a temporary, so the file is written and closed before its permissions
        // change.
        std::ofstream(path) << "#!/bin/sh\n";
        // Replaces the whole mode, so the umask plays no part: 0700 for a program, 0600 for a
        // plain file.
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }

    // Gives "(not found)" when GetKeyValue returns false, which keeps a missing value apart from
    // one with empty text. The key and name are taken by value, so GetKeyValue works on this
    // call's own strings.
    static std::string readPath(LocalRegistry &registry, std::string key = msinfoKey, std::string name = "PATH")
    {
        std::uint32_t root = Registry::localMachine;
        std::string text;
        if (!RegistryReader::GetKeyValue(root, key, name, text, registry))
            return "(not found)";
        return text;
    }

    fs::path m_root;
};

// The program list outranks the folder order only among listed names: cpu-x sits in the earlier
// folder, yet hardinfo from the later one is the expected answer.
TEST_F(ProgramFolders, FindsTheFirstProgramOfTheListOnThePath)
{
    const fs::path first = folder("first");
    const fs::path second = folder("second");
    addFile(first, "cpu-x", true);
    const fs::path hardinfo = addFile(second, "hardinfo", true);
    const std::string searchPath = first.string() + ":" + second.string();

    EXPECT_EQ(LocalRegistry::findSysInfoProgram(searchPath), hardinfo.string());
    LocalRegistry registry = LocalRegistry::forSearchPath(searchPath);
    EXPECT_EQ(readPath(registry), hardinfo.string());
}

TEST_F(ProgramFolders, EarlierFolderWinsForTheSameProgram)
{
    const fs::path first = folder("first");
    const fs::path second = folder("second");
    const fs::path expected = addFile(first, "kinfocenter", true);
    addFile(second, "kinfocenter", true);
    // The doubled and the trailing colon make empty entries, which must not disturb the search.
    // Here second comes before first, so its copy wins; the next check swaps them.
    EXPECT_EQ(LocalRegistry::findSysInfoProgram(second.string() + "::" + first.string() + ":"),
              (second / "kinfocenter").string());
    EXPECT_EQ(LocalRegistry::findSysInfoProgram(first.string() + ":" + second.string()), expected.string());
}

TEST_F(ProgramFolders, SkipsWhatCannotBeRun)
{
    const fs::path bin = folder("bin");
    addFile(bin, "hardinfo", false);           // not executable
    fs::create_directories(bin / "hardinfo2"); // a folder
    const fs::path expected = addFile(bin, "lshw-gtk", true);
    EXPECT_EQ(LocalRegistry::findSysInfoProgram(bin.string()), expected.string());
}

TEST_F(ProgramFolders, NoProgramMeansNoKey)
{
    const fs::path empty = folder("empty");
    // The suffix on ""s matters: both elements must be std::string for the list's type to be
    // deduced.
    for (const std::string &searchPath : {empty.string(), ""s}) {
        SCOPED_TRACE(searchPath);
        EXPECT_EQ(LocalRegistry::findSysInfoProgram(searchPath), "");
        LocalRegistry registry = LocalRegistry::forSearchPath(searchPath);
        Registry::Handle key = 0;
        // The key itself has to be absent, not just its value, so the failure already comes from
        // openKey.
        EXPECT_EQ(registry.openKey(Registry::localMachine, msinfoKey, 0, Registry::keyRead, key),
                  Registry::fileNotFound);
    }
}

// The user is told the tool is unavailable, installs one, and presses System
// Info again: the machine's registry finds it without a restart, and finds
// it gone once it is removed.
TEST_F(ProgramFolders, MachineRegistryReadsThePathAtEachRead)
{
    const fs::path bin = folder("bin");
    const char *saved = std::getenv("PATH");
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    const std::string savedPath = saved ? saved : "";
    ASSERT_EQ(::setenv("PATH", bin.c_str(), 1), 0);

    Registry &machine = Registry::machine();
    std::uint32_t root = Registry::localMachine;
    std::string key = msinfoKey;
    std::string name = "PATH";
    std::string before;
    const bool foundBefore = RegistryReader::GetKeyValue(root, key, name, before, machine);

    const fs::path program = addFile(bin, "hardinfo", true);
    std::string after;
    const bool foundAfter = RegistryReader::GetKeyValue(root, key, name, after, machine);

    fs::remove(program);
    std::string removed;
    const bool foundRemoved = RegistryReader::GetKeyValue(root, key, name, removed, machine);
    ::setenv("PATH", savedPath.c_str(), 1);

    // The results are judged only now, after PATH is put back, so a failed check cannot leave the
    // other tests with the temporary folder as their PATH.
    EXPECT_FALSE(foundBefore) << before;
    EXPECT_TRUE(foundAfter);
    EXPECT_EQ(after, program.string());
    EXPECT_FALSE(foundRemoved) << removed;
}

TEST_F(ProgramFolders, OnlyTheProgramsValueIsPresent)
{
    const fs::path bin = folder("bin");
    const fs::path program = addFile(bin, "hardinfo", true);
    LocalRegistry registry = LocalRegistry::forSearchPath(bin.string());

    // Key and value names compare without regard to case.
    EXPECT_EQ(readPath(registry, "software\\MICROSOFT\\shared tools\\msinfo", "path"), program.string());
    EXPECT_EQ(readPath(registry, msinfoKey, "Other"), "(not found)");
    // The second key that the system-information lookup falls back on is not provided here.
    EXPECT_EQ(readPath(registry, locationKey, "MSINFO"), "(not found)");
    EXPECT_EQ(readPath(registry, "SOFTWARE", "PATH"), "(not found)");

    // The same key and value names under another root must find nothing.
    std::uint32_t other = 0x80000001; // HKEY_CURRENT_USER
    std::string key = msinfoKey;
    std::string name = "PATH";
    std::string text;
    EXPECT_FALSE(RegistryReader::GetKeyValue(other, key, name, text, registry));
}

TEST(LocalRegistry, QueriesBehaveAsThePlatformsDo)
{
    // With its NUL, "Short" is 4 bytes and "Long" is 2001, so against the 16-byte buffer below one
    // fits and the other does not.
    LocalRegistry registry({{"Key", "Short", Registry::typeString, "abc\0"s},
                            {"Key", "Long", Registry::typeString, std::string(2000, 'x') + '\0'}});
    Registry::Handle key = 0;
    ASSERT_EQ(registry.openKey(Registry::localMachine, "KEY", 0, Registry::keyRead, key), Registry::success);

    unsigned char buffer[16] = {};
    std::uint32_t type = 0;
    // An in-out argument: the buffer's capacity goes in and the value's size comes out, so it is
    // set again before each query.
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(registry.queryValue(key, "short", type, buffer, size), Registry::success);
    EXPECT_EQ(type, Registry::typeString);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), size), "abc\0"s);

    size = sizeof buffer;
    EXPECT_EQ(registry.queryValue(key, "Long", type, buffer, size), Registry::moreData);
    // A value that does not fit still reports its full size, 2000 letters and the NUL, so a caller
    // can tell how much room it needs.
    EXPECT_EQ(size, 2001u);

    EXPECT_EQ(registry.closeKey(key), Registry::success);
    size = sizeof buffer;
    // A closed handle is refused by a query and by a second close alike.
    EXPECT_EQ(registry.queryValue(key, "Short", type, buffer, size), Registry::invalidHandle);
    EXPECT_EQ(registry.closeKey(key), Registry::invalidHandle);
}

} // namespace
