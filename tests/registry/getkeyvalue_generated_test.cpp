#include "about/registryreader.h"
#include "fakeregistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using registry::Registry;

namespace {

// What the reader's rules say a value must give, worked out on its own:
// a value larger than the buffer fails its query (false, empty text); one of
// size 0 is an error (the text stays); otherwise a trailing NUL is dropped,
// a string becomes the text, a number appends its bytes last to first in
// upper-case hexadecimal without leading zeros and puts "&h" in front, and
// any other type keeps the caller's text.
struct Expected
{
    bool error = false;
    bool found = false;
    std::string text;
};

Expected expectedFor(std::uint32_t type, const std::string &data, const std::string &caller)
{
    if (data.size() > RegistryReader::bufferSize)
        return {false, false, ""};
    if (data.empty())
        return {true, false, caller};
    std::string kept = data;
    if (kept.back() == '\0')
        kept.pop_back();
    if (type == Registry::typeString)
        return {false, true, kept};
    if (type == Registry::typeNumber) {
        std::string text = caller;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%X", unsigned(static_cast<unsigned char>(*it)));
            text += digits;
        }
        return {false, true, "&h" + text};
    }
    return {false, true, caller};
}

TEST(GetKeyValueGenerated, EveryTypeAndSizeFollowsTheRules)
{
    const std::uint32_t types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFF};
    std::mt19937 random(20261212); // fixed, so a failure repeats
    std::uniform_int_distribution<int> byte(0, 255);
    std::bernoulli_distribution endsInNul(0.5);
    const std::string key = "SOFTWARE\\Quorlith\\Generated";
    for (std::uint32_t type : types) {
        for (std::uint32_t size = 0; size <= 4096; ++size) {
            std::string data(size, '\0');
            for (char &c : data)
                c = char(byte(random));
            if (size > 0 && endsInNul(random))
                data.back() = '\0';
            const std::string caller = (size % 3 == 0) ? "" : "caller";

            FakeRegistry registry;
            registry.values = {{key, "Value", type, data}};
            std::uint32_t root = Registry::localMachine;
            std::string keyName = key;
            std::string valueName = "Value";
            std::string text = caller;
            const Expected expected = expectedFor(type, data, caller);
            bool found = false;
            bool error = false;
            try {
                found = RegistryReader::GetKeyValue(root, keyName, valueName, text, registry);
            } catch (const RegistryReader::Error &) {
                error = true;
            }
            ASSERT_EQ(error, expected.error) << "type " << type << ", size " << size;
            if (!error) {
                ASSERT_EQ(found, expected.found) << "type " << type << ", size " << size;
            }
            ASSERT_EQ(text, expected.text) << "type " << type << ", size " << size;
        }
    }
}

} // namespace
