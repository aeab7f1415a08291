#pragma once

#include <QKeyEvent>

#include <optional>

namespace ui {

// The character code a key press types, as key-press handlers receive it
// (Esc is 27), or nothing for keys that type no character: arrows, function
// keys, modifiers alone.
inline std::optional<int> keyAscii(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Escape)
        return 27;
    if (event.text().isEmpty())
        return std::nullopt;
    return event.text().at(0).unicode();
}

} // namespace ui
