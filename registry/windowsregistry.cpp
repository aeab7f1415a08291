/*
 * Forwards each registry call to advapi32 and hands its result code back unchanged. Handles travel
 * as plain integers and are cast back to HKEY for each call, so a key from openKey stays open
 * until closeKey.
 */
#include "registry/windowsregistry.h"

#include <windows.h>

namespace registry {
namespace {

// Root keys are 32-bit values that the headers sign-extend into a handle
// (HKEY_LOCAL_MACHINE is 0xFFFFFFFF80000002 on 64-bit Windows); opened keys
// are real handles.
HKEY toRootHandle(std::uint32_t root)
{
    // The signed cast must come first: widening 0x80000002 unsigned would leave the upper half
    // zero on 64-bit Windows.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root)));
}

HKEY toHandle(Registry::Handle key)
{
    return reinterpret_cast<HKEY>(key);
}

} // namespace

long WindowsRegistry::openKey(std::uint32_t root, const std::string &subKey, std::uint32_t options,
                              std::uint32_t desiredAccess, Handle &key)
{
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExA(toRootHandle(root), subKey.c_str(), options, desiredAccess, &opened);
    if (result == ERROR_SUCCESS)
        key = reinterpret_cast<Handle>(opened);
    return result;
}

long WindowsRegistry::queryValue(Handle key, const std::string &valueName, std::uint32_t &type, unsigned char *data,
                                 std::uint32_t &dataSize)
{
    DWORD valueType = 0;
    DWORD size = dataSize;
    const LONG result = RegQueryValueExA(toHandle(key), valueName.c_str(), nullptr, &valueType, data, &size);
    // Copied back on failure too, so a moreData result still tells the caller the size needed.
    type = valueType;
    dataSize = size;
    return result;
}

long WindowsRegistry::closeKey(Handle key)
{
    return RegCloseKey(toHandle(key));
}

Registry &Registry::machine()
{
    static WindowsRegistry registry;
    return registry;
}

} // namespace registry
