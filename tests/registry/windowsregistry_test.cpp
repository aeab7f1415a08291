// The registry layer against a real Windows registry (wine's, when the test
// suite runs it on Linux). run_windows_tests.sh writes the values read here;
// the two must agree.
//
// Built with the Windows cross-compiler and without a test framework: each
// check prints one line, and the exit code is the number of failed checks.

#include "about/registryreader.h"
#include "registry/registry.h"

// windows.h first: sddl.h needs what it declares.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <string>

using registry::Registry;

namespace {

const std::string testKey = "SOFTWARE\\Quorlith Tests";
int failures = 0;

void check(bool passed, const std::string &name, const std::string &detail = {})
{
    std::printf("%s %s%s%s\n", passed ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    if (!passed)
        ++failures;
}

std::string quoted(const std::string &text)
{
    return '"' + (text.size() > 40 ? text.substr(0, 40) + "...(" + std::to_string(text.size()) + " bytes)" : text)
        + '"';
}

struct ReadCase
{
    const char *name;
    std::string key;
    std::string value;
    std::string callerText;
    bool found;
    std::string result;
};

void checkRead(const ReadCase &c)
{
    std::uint32_t root = Registry::localMachine;
    std::string key = c.key;
    std::string value = c.value;
    std::string text = c.callerText;
    bool found = false;
    try {
        found = RegistryReader::GetKeyValue(root, key, value, text, Registry::machine());
    } catch (const RegistryReader::Error &error) {
        check(false, c.name, std::string("unexpected error: ") + error.what());
        return;
    }
    check(found == c.found && text == c.result, c.name,
          "found " + std::to_string(found) + " text " + quoted(text) + ", expected found " + std::to_string(c.found)
              + " text " + quoted(c.result));
}

} // namespace

int main()
{
    const ReadCase reads[] = {
        {"string drops its NUL", testKey, "Text", "", true, "C:\\Tools\\msinfo32.exe"},
        {"names ignore case", "software\\QUORLITH TESTS", "text", "", true, "C:\\Tools\\msinfo32.exe"},
        {"empty string", testKey, "Empty", "old", true, ""},
        {"string filling the buffer", testKey, "Fits", "", true, std::string(1023, 'F')},
        {"string longer than the buffer", testKey, "Long", "old", false, ""},
        {"number reversed behind &h", testKey, "Number", "", true, "&h12345"},
        {"number of four non-zero bytes", testKey, "Bytes", "", true, "&hABCD"},
        {"number after the caller's text", testKey, "Bytes", "x", true, "&hxABCD"},
        {"expandable string keeps the caller's text", testKey, "Expandable", "kept", true, "kept"},
        {"missing value", testKey, "Absent", "old", false, ""},
        {"missing key", testKey + "\\Absent", "Text", "old", false, ""},
        {"system-information path", "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", "", true,
         "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe"},
        {"system-information folder", "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", "", true,
         "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo"},
    };
    for (const ReadCase &c : reads)
        checkRead(c);

    // A value of size 0 raises the error the caller's handler takes.
    {
        std::uint32_t root = Registry::localMachine;
        std::string key = testKey;
        std::string value = "Nothing";
        std::string text = "old";
        bool raised = false;
        try {
            RegistryReader::GetKeyValue(root, key, value, text, Registry::machine());
        } catch (const RegistryReader::Error &) {
            raised = true;
        }
        check(raised && text == "old", "value of size 0 raises an error", "text " + quoted(text));
    }

    // The backend's own results, as the platform gives them.
    Registry &registry = Registry::machine();
    Registry::Handle key = 0;
    check(registry.openKey(Registry::localMachine, testKey + "\\Absent", 0, Registry::keyRead, key)
              == Registry::fileNotFound,
          "opening a missing key fails with 2");
    const long opened = registry.openKey(Registry::localMachine, testKey, 0, Registry::keyRead, key);
    check(opened == Registry::success && key != 0, "opening for reading", "result " + std::to_string(opened));
    if (opened == Registry::success) {
        std::string buffer(RegistryReader::bufferSize, '\0');
        std::uint32_t type = 0;
        std::uint32_t size = RegistryReader::bufferSize;
        const long result
            = registry.queryValue(key, "Long", type, reinterpret_cast<unsigned char *>(buffer.data()), size);
        check(result == Registry::moreData && size == 1501, "a value larger than the buffer fails with 234",
              "result " + std::to_string(result) + " size " + std::to_string(size));
        size = RegistryReader::bufferSize;
        const long number
            = registry.queryValue(key, "Number", type, reinterpret_cast<unsigned char *>(buffer.data()), size);
        check(number == Registry::success && type == Registry::typeNumber && size == 4, "a number is 4 bytes",
              "result " + std::to_string(number) + " type " + std::to_string(type) + " size " + std::to_string(size));
        check(registry.closeKey(key) == Registry::success, "closing the key");
    }

    // A key this user may only read, as a standard user may only read the
    // machine's keys: opening it for writing is refused, and GetKeyValue
    // still reads it. Everyone may also delete the key and change its rights,
    // so the next run can make it afresh.
    {
        const std::string readOnlyKey = testKey + "\\Read only";
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, readOnlyKey.c_str());
        HKEY created = nullptr;
        bool made = RegCreateKeyExA(HKEY_LOCAL_MACHINE, readOnlyKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &created, nullptr)
            == ERROR_SUCCESS;
        if (made) {
            const char text[] = "read only";
            made = RegSetValueExA(created, "Text", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text)
                == ERROR_SUCCESS;
            PSECURITY_DESCRIPTOR rights = nullptr;
            // KR: KEY_READ; 0x50000: DELETE and WRITE_DAC; WD: Everyone.
            made = made
                && ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)(A;;0x50000;;;WD)",
                                                                        SDDL_REVISION_1, &rights, nullptr)
                && RegSetKeySecurity(created, DACL_SECURITY_INFORMATION, rights) == ERROR_SUCCESS;
            LocalFree(rights);
            RegCloseKey(created);
        }
        check(made, "making a key that may only be read");

        HKEY writable = nullptr;
        const LONG forWriting = RegOpenKeyExA(HKEY_LOCAL_MACHINE, readOnlyKey.c_str(), 0, 0x2003F, &writable);
        if (forWriting == ERROR_SUCCESS)
            RegCloseKey(writable);
        check(forWriting == ERROR_ACCESS_DENIED, "opening the read-only key with write rights is refused",
              "result " + std::to_string(forWriting));
        checkRead({"a key that may only be read", readOnlyKey, "Text", "", true, "read only"});
    }

    std::printf("%d check(s) failed\n", failures);
    return failures;
}
