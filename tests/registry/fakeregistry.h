#pragma once

#include "registry/registry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A registry held in memory that behaves as the platform's calls do (sizes in
// and out, moreData when a value does not fit) and records how it was used.
class FakeRegistry : public registry::Registry
{
public:
    struct Value
    {
        std::string key;
        std::string name;
        std::uint32_t type = typeString;
        std::string data;
    };

    struct Open
    {
        std::uint32_t root;
        std::string key;
        std::uint32_t options;
        std::uint32_t access;
    };

    std::vector<Value> values;
    long openResult = success; // anything else fails every open with it
    // The rights this user holds on the keys: an open that asks for more is
    // refused, as the platform refuses it. Everything by default; a standard
    // user holds only the read rights under HKEY_LOCAL_MACHINE.
    std::uint32_t grantedAccess = ~std::uint32_t(0);
    static constexpr std::uint32_t standardUserAccess = 0x20019; // KEY_READ
    std::vector<Open> opens;
    std::vector<Handle> closes;

    static constexpr Handle firstHandle = 0x100;

    std::vector<std::string> openedKeys() const
    {
        std::vector<std::string> keys;
        for (const Open &open : opens)
            keys.push_back(open.key);
        return keys;
    }

    long openKey(std::uint32_t root, const std::string &subKey, std::uint32_t options, std::uint32_t desiredAccess,
                 Handle &key) override
    {
        opens.push_back({root, subKey, options, desiredAccess});
        if (openResult != success)
            return openResult;
        if ((desiredAccess & ~grantedAccess) != 0)
            return accessDenied;
        const auto found = std::find_if(values.begin(), values.end(), [&](const Value &v) { return v.key == subKey; });
        if (root != localMachine || found == values.end())
            return fileNotFound;
        key = firstHandle + Handle(found - values.begin());
        return success;
    }

    long queryValue(Handle key, const std::string &valueName, std::uint32_t &type, unsigned char *data,
                    std::uint32_t &dataSize) override
    {
        if (key < firstHandle || key >= firstHandle + values.size())
            return invalidHandle;
        const std::string &keyName = values[key - firstHandle].key;
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&](const Value &v) { return v.key == keyName && v.name == valueName; });
        if (found == values.end())
            return fileNotFound;
        type = found->type;
        const auto size = std::uint32_t(found->data.size());
        const std::uint32_t capacity = dataSize;
        dataSize = size;
        if (!data)
            return success;
        if (size > capacity)
            return moreData;
        std::memcpy(data, found->data.data(), size);
        return success;
    }

    long closeKey(Handle key) override
    {
        closes.push_back(key);
        return key >= firstHandle ? success : invalidHandle;
    }
};
