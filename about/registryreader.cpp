#include "about/registryreader.h"

#include <algorithm>

using registry::Registry;

namespace {

// Closes an opened key when GetKeyValue leaves, however it leaves.
class KeyCloser
{
public:
    KeyCloser(Registry &registry, Registry::Handle key)
        : m_registry(registry)
        , m_key(key)
    {
    }
    ~KeyCloser() { m_registry.closeKey(m_key); }
    KeyCloser(const KeyCloser &) = delete;
    KeyCloser &operator=(const KeyCloser &) = delete;

private:
    Registry &m_registry;
    Registry::Handle m_key;
};

// Upper-case hexadecimal without leading zeros: 0 gives "0", 255 gives "FF".
std::string hex(unsigned char byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    if (byte >= 16)
        text += digits[byte / 16];
    text += digits[byte % 16];
    return text;
}

} // namespace

bool RegistryReader::GetKeyValue(std::uint32_t &KeyRoot, std::string &KeyName, std::string &SubKeyRef,
                                 std::string &KeyVal, Registry &registry)
{
    Registry::Handle hKey = 0;
    if (registry.openKey(KeyRoot, KeyName, 0, Registry::keyRead, hKey) != Registry::success) {
        KeyVal.clear();
        registry.closeKey(hKey); // still 0
        return false;
    }
    const KeyCloser closer(registry, hKey);

    std::string buffer(bufferSize, '\0');
    std::uint32_t size = bufferSize;
    std::uint32_t type = 0;
    if (registry.queryValue(hKey, SubKeyRef, type, reinterpret_cast<unsigned char *>(buffer.data()), size)
        != Registry::success) {
        KeyVal.clear();
        return false;
    }

    // The size counts bytes and is read as a count of characters; a string's
    // size includes its terminating NUL, which is dropped here. Position 0
    // does not exist, so a value of size 0 cannot be taken apart.
    if (size == 0)
        throw Error("invalid argument: character position 0 of a value of size 0");
    std::string kept;
    if (size <= buffer.size() && buffer[size - 1] == '\0')
        kept = buffer.substr(0, size - 1);
    else
        kept = buffer.substr(0, std::min<std::size_t>(size, buffer.size()));

    switch (type) {
    case Registry::typeString: KeyVal = kept; break;
    case Registry::typeNumber:
        // The bytes are stored least significant first, so reading them from
        // last to first puts the most significant digits first. Each byte is
        // written without a leading zero (258, bytes 02 01 00 00, of which
        // the value's last byte is not kept, reads "&h012"), and the digits are appended to the caller's text instead
        // of replacing it: that is the reader's rule for this type, which
        // neither lookup of the launcher ever meets.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            KeyVal += hex(static_cast<unsigned char>(*it));
        KeyVal = "&h" + KeyVal;
        break;
    default: break; // any other type keeps the caller's text
    }
    return true;
}
