#pragma once

#include <QKeyEvent>

#include <optional>

namespace keys {

// The character code Esc types; the canvas asks whether to quit on it.
inline constexpr int escapeKeyAscii = 27;

// The character code a key press types, as key-press handlers receive it,
// or nothing for keys that type no character: arrows, function keys,
// modifiers alone, Delete. Control characters count only where a key types
// them as a character: Esc, Backspace, Tab, Enter and Ctrl with a letter;
// the DEL that Delete brings along, or a control character that arrives with
// any other key, does not.
std::optional<int> keyAscii(const QKeyEvent &event);

} // namespace keys
