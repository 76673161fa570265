#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The "Hotkeys" entries of a hotkey action's settings and the steps of a
// capture on them: empty entries, the three-entry working array, the
// modifier key codes and the text a listen button shows.
namespace KVHotkeyCapture {

inline constexpr int entryCount = 3;
// Code the hook reports that never takes part in a hotkey.
inline constexpr unsigned ignoredCode = 179;

// The eight modifier flags in display order.
const QStringList &modifierFlags();

// An entry without modifiers and key; `caps` adds "Caps" false.
QJsonObject emptyEntry(bool caps = false);

// Three entries: the first three stored in "Hotkeys", empty ones after them.
QJsonArray workingArray(const QJsonObject &settings, bool caps = false);

// The flag a modifier key code toggles; empty for any other code.
QString modifierFlagOf(unsigned code);

// Settings with the entry at `index` replaced in the working array, in the
// "Coalesce" form.
QJsonObject withEntry(const QJsonObject &settings, int index, const QJsonObject &entry, bool caps = false);

// The listen button's text: the set modifiers as symbols, then the key's
// display name when `code` is not -1 and has one; joined by one space.
QString displayText(const QJsonObject &flags, int code);

} // namespace KVHotkeyCapture
