#pragma once

// The registry: the platform's open, query and close calls behind a small
// interface. Plain C++ (no Qt), so the Windows backend can be cross-compiled
// and tried against a real registry.
//
// Flow: frmAbout::StartSysInfo -> frmAbout::GetKeyValue -> registry::current(), which
// is Registry::machine() unless a test replaced it: advapi32 on Windows, a
// read-only view of this machine (LocalRegistry) elsewhere.

#include "hook/hook.h"

#include <cstdint>
#include <string>

namespace registry {

class Registry
{
public:
    using Handle = std::uintptr_t;

    // Root key handle, as the 32-bit value the registry API defines.
    static constexpr std::uint32_t localMachine = 0x80000002;
    // KEY_READ: query value, enumerate subkeys, notify and read control.
    // Reading asks for no more, so a standard user may open the machine's
    // keys as well (write rights there are the administrators').
    static constexpr std::uint32_t keyRead = 0x20019;

    // Value types.
    static constexpr std::uint32_t typeString = 1;
    static constexpr std::uint32_t typeExpandString = 2;
    static constexpr std::uint32_t typeBinary = 3;
    static constexpr std::uint32_t typeNumber = 4;

    // Result codes of the calls, as the platform returns them.
    static constexpr long success = 0;
    static constexpr long fileNotFound = 2;
    static constexpr long accessDenied = 5;
    static constexpr long invalidHandle = 6;
    static constexpr long moreData = 234;

    virtual ~Registry() = default;

    // Opens subKey under root; on success `key` receives its handle.
    virtual long openKey(std::uint32_t root, const std::string &subKey, std::uint32_t options,
                         std::uint32_t desiredAccess, Handle &key)
        = 0;
    // Reads valueName into data. dataSize is the capacity in bytes on the
    // way in and the value's size on the way out; a value larger than the
    // capacity fails with moreData. data may be null to ask for the size.
    virtual long queryValue(Handle key, const std::string &valueName, std::uint32_t &type, unsigned char *data,
                            std::uint32_t &dataSize)
        = 0;
    virtual long closeKey(Handle key) = 0;

    // This machine's registry, defined by the backend that is built.
    static Registry &machine();
};

// The registry the program reads: Registry::machine() unless a test
// replaced it.
extern hook::Hook<Registry &()> current;

} // namespace registry
