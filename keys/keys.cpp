#include "keys/keys.h"

namespace keys {
namespace {

constexpr char32_t backspace = 8;
constexpr char32_t tab = 9;
constexpr char32_t lineFeed = 10;
constexpr char32_t carriageReturn = 13;
constexpr char32_t lastCtrlCharacter = 31; // Ctrl+_ types the last of 0-31

// C0 controls, DEL and C1 controls: characters that mean an action, not text.
bool isControl(char32_t code)
{
    return code < 32 || (code >= 127 && code < 160);
}

// Whether this key types the control character `code` as a character of its
// own: Backspace, Tab and Enter do, and so does Ctrl with a letter (Ctrl+A
// types 1). Delete brings DEL along as text but types nothing.
bool typesControl(const QKeyEvent &event, char32_t code)
{
    switch (event.key()) {
    case Qt::Key_Backspace: return code == backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return code == tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return code == carriageReturn || code == lineFeed;
    default: return event.modifiers().testFlag(Qt::ControlModifier) && code <= lastCtrlCharacter;
    }
}

} // namespace

std::optional<int> keyAscii(const QKeyEvent &event)
{
    // Esc counts whatever text comes with it (some platforms bring none).
    if (event.key() == Qt::Key_Escape)
        return escapeKeyAscii;
    const QString text = event.text();
    if (text.isEmpty())
        return std::nullopt;
    char32_t code = text.at(0).unicode();
    if (text.at(0).isSurrogate()) {
        // A character beyond the 16-bit range comes as a pair; half of one
        // is no character.
        if (!text.at(0).isHighSurrogate() || text.size() < 2 || !text.at(1).isLowSurrogate())
            return std::nullopt;
        code = QChar::surrogateToUcs4(text.at(0), text.at(1));
    }
    if (isControl(code) && !typesControl(event, code))
        return std::nullopt;
    return static_cast<int>(code);
}

} // namespace keys
