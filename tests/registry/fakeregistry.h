#pragma once

#include "registry/localregistry.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// A registry held in memory that records how it was used and can refuse
// opens. What it stores, and how a value is read (sizes in and out,
// moreData when a value does not fit), is the read-only LocalRegistry's.
class FakeRegistry : public registry::Registry
{
public:
    using Value = registry::LocalRegistry::Value;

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

    // The handle of the first key opened (LocalRegistry counts from 1).
    static constexpr Handle firstHandle = 1;

    std::vector<std::string> openedKeys() const
    {
        std::vector<std::string> keys;
        keys.reserve(opens.size());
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
        return stored().openKey(root, subKey, options, desiredAccess, key);
    }

    long queryValue(Handle key, const std::string &valueName, std::uint32_t &type, unsigned char *data,
                    std::uint32_t &dataSize) override
    {
        return stored().queryValue(key, valueName, type, data, dataSize);
    }

    long closeKey(Handle key) override
    {
        closes.push_back(key);
        return stored().closeKey(key);
    }

private:
    // The values as the test set them; stored afresh (no key open) when the
    // test changed them since they were last read.
    registry::LocalRegistry &stored()
    {
        const auto same = [](const Value &a, const Value &b) {
            return std::tie(a.key, a.name, a.type, a.data) == std::tie(b.key, b.name, b.type, b.data);
        };
        if (!m_stored
            || !std::equal(values.begin(), values.end(), m_storedValues.begin(), m_storedValues.end(), same)) {
            m_stored.emplace(values);
            m_storedValues = values;
        }
        return *m_stored;
    }

    std::optional<registry::LocalRegistry> m_stored;
    std::vector<Value> m_storedValues;
};
