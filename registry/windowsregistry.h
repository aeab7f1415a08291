#pragma once

#include "registry/registry.h"

namespace registry {

// The Windows registry itself, through advapi32's 8-bit calls.
class WindowsRegistry : public Registry
{
public:
    long openKey(std::uint32_t root, const std::string &subKey, std::uint32_t options, std::uint32_t desiredAccess,
                 Handle &key) override;
    long queryValue(Handle key, const std::string &valueName, std::uint32_t &type, unsigned char *data,
                    std::uint32_t &dataSize) override;
    long closeKey(Handle key) override;
};

} // namespace registry
