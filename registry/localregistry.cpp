/*
 * Answers registry-style reads from a list of values held in memory. The list is either given once
 * or rebuilt by a source function whenever a key under the local machine root is opened. A caller
 * opens a key by name, reads values through the handle it gets and then closes that handle. The
 * instance for the running machine offers a single value, the path of a system information program
 * found through PATH, or none when no such program is there.
 */
#include "registry/localregistry.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace registry {
namespace {

const std::string msinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const std::string msinfoValue = "PATH";

bool sameName(const std::string &a, const std::string &b)
{
    // The four-iterator form makes names of different length unequal. The characters go in as
    // unsigned char because std::tolower is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool isExecutableFile(const std::filesystem::path &path)
{
    std::error_code error;
    // Folders usually carry the execute permission too, so that test alone would accept them. With
    // the error code, a path that cannot be examined counts as no match instead of throwing.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

LocalRegistry::LocalRegistry(std::vector<Value> values)
    : m_values(std::move(values))
{
}

LocalRegistry::LocalRegistry(Source source)
    : m_source(std::move(source))
{
}

const std::vector<std::string> &LocalRegistry::sysInfoPrograms()
{
    static const std::vector<std::string> programs{"hardinfo", "hardinfo2", "kinfocenter", "cpu-x", "lshw-gtk"};
    return programs;
}

std::string LocalRegistry::findSysInfoProgram(const std::string &searchPath)
{
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    // For "/a::/b" the entries are 0 to 2, the empty 3 to 3, and 4 to 6; start then becomes 7,
    // past the size of 6, and the loop ends.
    while (start <= searchPath.size()) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        // An empty entry would mean the current folder, which says nothing
        // about what is installed on this machine.
        if (end > start)
            folders.emplace_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
    // Programs form the outer loop, so an earlier name in the last folder wins over a later name
    // in the first.
    for (const std::string &program : sysInfoPrograms()) {
        for (const auto &folder : folders) {
            const std::filesystem::path candidate = folder / program;
            if (isExecutableFile(candidate)) {
                std::error_code error;
                const auto absolute = std::filesystem::absolute(candidate, error);
                return error ? candidate.string() : absolute.string();
            }
        }
    }
    return {};
}

std::vector<LocalRegistry::Value> LocalRegistry::valuesForSearchPath(const std::string &searchPath)
{
    std::vector<Value> values;
    const std::string program = findSysInfoProgram(searchPath);
    // The terminating null belongs to the data and is counted: "/usr/bin/hardinfo" has 17
    // characters and is stored as 18 bytes.
    if (!program.empty())
        values.push_back({msinfoKey, msinfoValue, typeString, program + '\0'});
    return values;
}

LocalRegistry LocalRegistry::forSearchPath(const std::string &searchPath)
{
    return LocalRegistry(valuesForSearchPath(searchPath));
}

long LocalRegistry::openKey(std::uint32_t root, const std::string &subKey, std::uint32_t, std::uint32_t, Handle &key)
{
    if (root != localMachine)
        return fileNotFound;
    // Keys already open stay open: they are held by name, not by value.
    if (m_source)
        m_values = m_source();
    const auto found = std::find_if(m_values.begin(), m_values.end(),
                                    [&](const Value &value) { return sameName(value.key, subKey); });
    if (found == m_values.end())
        return fileNotFound;
    key = m_nextHandle++;
    m_openKeys.emplace(key, found->key);
    return success;
}

long LocalRegistry::queryValue(Handle key, const std::string &valueName, std::uint32_t &type, unsigned char *data,
                               std::uint32_t &dataSize)
{
    const auto open = m_openKeys.find(key);
    if (open == m_openKeys.end())
        return invalidHandle;
    // The name is looked up in the current list, so a handle opened before a refresh can find its
    // value changed or gone.
    const auto found = std::find_if(m_values.begin(), m_values.end(), [&](const Value &value) {
        return sameName(value.key, open->second) && sameName(value.name, valueName);
    });
    if (found == m_values.end())
        return fileNotFound;

    type = found->type;
    const auto size = static_cast<std::uint32_t>(found->data.size());
    // dataSize carries the buffer's capacity in and the value's size out. It is set before the
    // checks below, so a null buffer or one too small still tells the caller how much to provide:
    // 18 bytes into 10 gives moreData, dataSize 18 and an untouched buffer.
    const std::uint32_t capacity = dataSize;
    dataSize = size;
    if (!data)
        return success;
    if (size > capacity)
        return moreData;
    std::memcpy(data, found->data.data(), size);
    return success;
}

long LocalRegistry::closeKey(Handle key)
{
    return m_openKeys.erase(key) ? success : invalidHandle;
}

Registry &Registry::machine()
{
    // Built on the first call and shared from then on; the function inside reads PATH again at
    // each refresh.
    static LocalRegistry registry{[] {
        const char *searchPath = std::getenv("PATH");
        return LocalRegistry::valuesForSearchPath(searchPath ? searchPath : "");
    }};
    return registry;
}

} // namespace registry
