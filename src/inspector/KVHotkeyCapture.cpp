/*
 * Builds and edits the three-slot "Hotkeys" array of an action's settings and turns the state of a
 * slot into button text. The functions leave their arguments untouched and return new values, so
 * the caller has to store what withEntry() returns. modifierFlags() fixes the names and order that
 * emptyEntry() and displayText() rely on.
 */
#include "inspector/KVHotkeyCapture.h"

#include "KVLibrary/HotkeyKeyValueHandler.h"

namespace KVHotkeyCapture {

const QStringList &modifierFlags()
{
    static const QStringList flags{"KeyCmd",    "RKeyCmd",    "KeyCtrl",  "RKeyCtrl",
                                   "KeyOption", "RKeyOption", "KeyShift", "RKeyShift"};
    return flags;
}

QJsonObject emptyEntry(bool caps)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("KeyModifiers"), 65536);
    for (const QString &flag : modifierFlags())
        entry.insert(flag, false);
    if (caps)
        entry.insert(QStringLiteral("Caps"), false);
    entry.insert(QStringLiteral("NativeCode"), -1);
    entry.insert(QStringLiteral("QTKeyCode"), -1);
    entry.insert(QStringLiteral("VKeyCode"), -1);
    return entry;
}

QJsonArray workingArray(const QJsonObject &settings, bool caps)
{
    const QJsonObject empty = emptyEntry(caps);
    QJsonArray entries{empty, empty, empty};
    const QJsonArray stored = settings.value(QLatin1String("Hotkeys")).toArray();
    // Stored entries past the third are dropped. With one stored entry, slot 0 takes it and slots
    // 1 and 2 stay empty; a missing or non-array member leaves all three empty.
    for (int i = 0; i < entryCount && i < stored.size(); ++i)
        entries.replace(i, stored.at(i));
    return entries;
}

QString modifierFlagOf(unsigned code)
{
    switch (code) {
    case 54: return QStringLiteral("RKeyCmd");
    case 55: return QStringLiteral("KeyCmd");
    case 56: return QStringLiteral("KeyShift");
    case 58: return QStringLiteral("KeyOption");
    case 59: return QStringLiteral("KeyCtrl");
    case 60: return QStringLiteral("RKeyShift");
    case 61: return QStringLiteral("RKeyOption");
    case 62: return QStringLiteral("RKeyCtrl");
    default: return QString();
    }
}

QJsonObject withEntry(const QJsonObject &settings, int index, const QJsonObject &entry, bool caps)
{
    QJsonArray entries = workingArray(settings, caps);
    // An index outside 0 to 2 replaces nothing, yet the result still gets the padded array and
    // "Coalesce".
    if (index >= 0 && index < entryCount)
        entries.replace(index, entry);
    QJsonObject result = settings;
    result.insert(QStringLiteral("Coalesce"), true);
    result.insert(QStringLiteral("Hotkeys"), entries);
    return result;
}

QString displayText(const QJsonObject &flags, int code)
{
    // Runs parallel to modifierFlags(): symbol i belongs to flag i, so both lists must change
    // together.
    static const QStringList symbols{QStringLiteral("L⌘"), QStringLiteral("R⌘"), QStringLiteral("L⌃"),
                                     QStringLiteral("R⌃"), QStringLiteral("L⌥"), QStringLiteral("R⌥"),
                                     QStringLiteral("L⇧"), QStringLiteral("R⇧")};
    QStringList parts;
    for (int i = 0; i < modifierFlags().size(); ++i) {
        if (flags.value(modifierFlags().at(i)).toBool())
            parts << symbols.at(i);
    }
    // -1 has to be caught before the cast to ushort, which would turn it into 65535.
    if (code != -1) {
        const QString name = HotkeyKeyValueHandler::instance()->getKey_Show(ushort(code));
        if (!name.isEmpty())
            parts << name;
    }
    return parts.join(QChar(' '));
}

} // namespace KVHotkeyCapture
