#pragma once

// frmAbout's registry value reader, in plain C++ so that it can be built for
// Windows and tried against a real registry under wine. frmAbout inherits it:
// this is frmAbout::GetKeyValue.

#include "registry/registry.h"

#include <cstdint>
#include <stdexcept>
#include <string>

class RegistryReader
{
public:
    // The capacity for a value, in bytes.
    static constexpr std::uint32_t bufferSize = 1024;

    // An error GetKeyValue raises for its caller's error handler: a stored
    // value it cannot take apart (one of size 0).
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Reads the value SubKeyRef of the key KeyName under KeyRoot into KeyVal.
    // Returns false, with KeyVal empty, when the key cannot be opened or the
    // value cannot be read. On success a string value becomes KeyVal; a 32-bit
    // number is appended to KeyVal in hexadecimal behind "&h"; any other type
    // leaves KeyVal as it was. A value of size 0 throws Error and leaves KeyVal
    // alone. The key is closed on every path.
    static bool GetKeyValue(std::uint32_t &KeyRoot, std::string &KeyName, std::string &SubKeyRef, std::string &KeyVal,
                            registry::Registry &registry = registry::current());
};
