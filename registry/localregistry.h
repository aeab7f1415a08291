#pragma once

#include "registry/registry.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace registry {

// A read-only registry for systems without one. It holds a fixed set of
// values under HKEY_LOCAL_MACHINE; key and value names compare without regard
// to case, as the Windows registry's do. For this machine it holds one value:
// "SOFTWARE\Microsoft\Shared Tools\MSINFO" "PATH", naming the first
// system-information program found on the PATH. Like a real registry it
// answers with what holds at the moment of the read: the machine's values are
// looked up again whenever a key is opened, so a program installed while
// Quorlith runs is found at the next read.
class LocalRegistry : public Registry
{
public:
    struct Value
    {
        std::string key;
        std::string name;
        std::uint32_t type = typeString;
        std::string data; // the stored bytes, a string's terminating NUL included
    };

    // Where the values come from, asked again at every openKey().
    using Source = std::function<std::vector<Value>()>;

    // A registry that always holds `values`.
    explicit LocalRegistry(std::vector<Value> values);
    // A registry that holds what `source` answers at the time of each read.
    explicit LocalRegistry(Source source);

    // The values of a machine whose PATH variable is `searchPath`.
    static std::vector<Value> valuesForSearchPath(const std::string &searchPath);
    // The registry of a machine whose PATH variable is `searchPath`.
    static LocalRegistry forSearchPath(const std::string &searchPath);

    // The system-information programs looked for, in order of preference.
    static const std::vector<std::string> &sysInfoPrograms();
    // The full path of the first of sysInfoPrograms() that is an executable
    // file in a folder of searchPath (folders separated by ':'), or "".
    static std::string findSysInfoProgram(const std::string &searchPath);

    long openKey(std::uint32_t root, const std::string &subKey, std::uint32_t options, std::uint32_t desiredAccess,
                 Handle &key) override;
    long queryValue(Handle key, const std::string &valueName, std::uint32_t &type, unsigned char *data,
                    std::uint32_t &dataSize) override;
    long closeKey(Handle key) override;

private:
    Source m_source;
    std::vector<Value> m_values;
    std::map<Handle, std::string> m_openKeys; // handle -> key name
    Handle m_nextHandle = 1;
};

} // namespace registry
