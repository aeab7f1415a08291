/*
 * Runs RegistryReader::GetKeyValue against a FakeRegistry and checks the returned flag, the text
 * passed by reference and the recorded opens and closes. A table of stored values feeds one
 * parameterized test; separate tests take the reads that fail or raise an error and the one made
 * with restricted rights. Each case builds its own fake, so its records start empty and the first
 * handle it gives out is firstHandle.
 */
#include "about/registryreader.h"
#include "fakeregistry.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;
using registry::Registry;

namespace {

const std::string testKey = "SOFTWARE\\Quorlith\\Test";

// Builds the string from a range, so zero bytes count: bytes({0, 0, 0, 0}) has size 4, where a
// plain literal would end at the first NUL.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

struct ReadCase
{
    // Becomes the end of the generated test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char *name;
    std::uint32_t type;
    std::string data;
    // What the text holds before the call. It matters because a number is appended to it and some
    // types leave it alone.
    std::string callerText;
    bool found;
    std::string result;
};

// GoogleTest finds this by its name and argument types; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class GetKeyValueReads : public testing::TestWithParam<ReadCase>
{
};

TEST_P(GetKeyValueReads, Value)
{
    const ReadCase &c = GetParam();
    FakeRegistry registry;
    registry.values = {{testKey, "Value", c.type, c.data}};

    // Copies of the constants, so the comparisons after the call can show whether the reader
    // changed one.
    std::uint32_t root = Registry::localMachine;
    std::string key = testKey;
    std::string name = "Value";
    std::string text = c.callerText;
    EXPECT_EQ(RegistryReader::GetKeyValue(root, key, name, text, registry), c.found);
    EXPECT_EQ(text, c.result);

    // The key is opened for reading only (KEY_READ) and closed once.
    ASSERT_EQ(registry.opens.size(), 1u);
    EXPECT_EQ(registry.opens[0].access, 0x20019u);
    EXPECT_EQ(registry.opens[0].options, 0u);
    EXPECT_EQ(registry.closes, std::vector<Registry::Handle>{FakeRegistry::firstHandle});
    // The other parameters come back as they went in.
    EXPECT_EQ(root, Registry::localMachine);
    EXPECT_EQ(key, testKey);
    EXPECT_EQ(name, "Value");
}

// The s suffix keeps the NULs written in a literal; a plain "abc" converts without one. The buffer
// takes 1024 bytes: 1023 characters and a NUL fit, 1024 characters without one fit, 1025 bytes do
// not. For numbers, 45 23 01 00 loses its last 00 and is read backwards as 1, 23, 45. In 05 00 FF
// 10 the last byte stays, and 10, FF, 0, 5 run together as 10FF05.
const ReadCase readCases[] = {
    {"StringDropsItsNul", 1, "C:\\Tools\\msinfo32.exe\0"s, "", true, "C:\\Tools\\msinfo32.exe"},
    {"StringWithoutNulKeepsEveryCharacter", 1, "abc", "", true, "abc"},
    {"StringReplacesCallerText", 1, "new\0"s, "old", true, "new"},
    {"StringOfOnlyItsNulIsEmpty", 1, "\0"s, "old", true, ""},
    {"StringKeepsAnInnerNul", 1, "a\0b\0"s, "", true, "a\0b"s},
    {"StringFillingTheBufferWithItsNul", 1, std::string(1023, 'x') + '\0', "", true, std::string(1023, 'x')},
    {"StringFillingTheBufferWithoutNul", 1, std::string(1024, 'y'), "", true, std::string(1024, 'y')},
    {"StringLongerThanTheBufferIsNotRead", 1, std::string(1024, 'z') + '\0', "old", false, ""},
    // A 32-bit number's bytes, least significant first, read backwards as
    // hexadecimal without leading zeros; a last byte of 0 counts as a NUL.
    {"NumberReversedBehindPrefix", 4, bytes({0x45, 0x23, 0x01, 0x00}), "", true, "&h12345"},
    {"NumberOfFourNonZeroBytes", 4, bytes({0x0D, 0x0C, 0x0B, 0x0A}), "", true, "&hABCD"},
    {"NumberBytesWithoutLeadingZeros", 4, bytes({0x05, 0x00, 0xFF, 0x10}), "", true, "&h10FF05"},
    {"NumberZero", 4, bytes({0, 0, 0, 0}), "", true, "&h000"},
    {"NumberAppendsToCallerText", 4, bytes({0x01, 0x00, 0x00, 0x00}), "x", true, "&hx001"},
    // Other types count as found but leave the caller's text.
    {"ExpandableStringKeepsCallerText", 2, "%SystemRoot%\\x\0"s, "before", true, "before"},
    {"BinaryKeepsCallerText", 3, bytes({1, 2, 3}), "before", true, "before"},
    {"MultiStringKeepsCallerText", 7, "a\0b\0\0"s, "before", true, "before"},
};

INSTANTIATE_TEST_SUITE_P(Types, GetKeyValueReads, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

// Fails the open in two ways: the fake lets the first case through to its store, which lacks the
// key, and refuses the second by openResult although the key is there. "before" shows that the
// text is emptied and not just left alone.
TEST(GetKeyValue, KeyThatCannotBeOpenedGivesEmptyText)
{
    struct Case
    {
        const char *name;
        std::string key;
        long openResult;
    };
    const Case cases[] = {
        {"missing key", "SOFTWARE\\Nowhere", Registry::success},
        {"access denied", testKey, Registry::accessDenied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        registry.values = {{testKey, "Value", 1, "text\0"s}};
        registry.openResult = c.openResult;
        std::uint32_t root = Registry::localMachine;
        std::string key = c.key;
        std::string name = "Value";
        std::string text = "before";
        EXPECT_FALSE(RegistryReader::GetKeyValue(root, key, name, text, registry));
        EXPECT_EQ(text, "");
        // The handle, never set, is closed as it stands.
        EXPECT_EQ(registry.closes, std::vector<Registry::Handle>{0});
    }
}

// A standard user holds only the read rights on HKEY_LOCAL_MACHINE's keys;
// reading a value must not ask for more.
TEST(GetKeyValue, StandardUserReadsAMachineValue)
{
    // The fake refuses an open when any requested bit lies outside grantedAccess. Asking for
    // KEY_ALL_ACCESS, 0xF003F, would leave 0xD0026 beyond 0x20019 and give accessDenied.
    FakeRegistry registry;
    registry.grantedAccess = FakeRegistry::standardUserAccess;
    registry.values = {{testKey, "Value", 1, "text\0"s}};
    std::uint32_t root = Registry::localMachine;
    std::string key = testKey;
    std::string name = "Value";
    std::string text = "before";
    EXPECT_TRUE(RegistryReader::GetKeyValue(root, key, name, text, registry));
    EXPECT_EQ(text, "text");
}

TEST(GetKeyValue, MissingValueGivesEmptyTextAndClosesTheKey)
{
    FakeRegistry registry;
    // Another value under the same key makes the key exist, so the open succeeds and it is the
    // query that fails.
    registry.values = {{testKey, "Other", 1, "text\0"s}};
    std::uint32_t root = Registry::localMachine;
    std::string key = testKey;
    std::string name = "Value";
    std::string text = "before";
    EXPECT_FALSE(RegistryReader::GetKeyValue(root, key, name, text, registry));
    EXPECT_EQ(text, "");
    EXPECT_EQ(registry.closes, std::vector<Registry::Handle>{FakeRegistry::firstHandle});
}

// Unlike a failed query, which empties the text, a size of 0 raises the error before the text is
// touched, whichever of the three types is stored.
TEST(GetKeyValue, ValueOfSizeZeroRaisesAnErrorAndLeavesTheText)
{
    for (const std::uint32_t type : {1u, 3u, 4u}) {
        SCOPED_TRACE(type);
        FakeRegistry registry;
        registry.values = {{testKey, "Value", type, ""}};
        std::uint32_t root = Registry::localMachine;
        std::string key = testKey;
        std::string name = "Value";
        std::string text = "before";
        EXPECT_THROW(RegistryReader::GetKeyValue(root, key, name, text, registry), RegistryReader::Error);
        EXPECT_EQ(text, "before");
        // The opened key is not left open.
        EXPECT_EQ(registry.closes, std::vector<Registry::Handle>{FakeRegistry::firstHandle});
    }
}

} // namespace
