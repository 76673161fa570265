/*
 * Builds a fixed table of keys once and answers lookups between key codes, names, display texts,
 * USB usages and X keysyms. The constructor appends the entries to one list and then fills three
 * hashes with their list indexes, so a search by code, name or display text ends at the same
 * entry. The queries that start from a code go through keyOf(). The table does not change after
 * construction, and a mutex guards the creation and deletion of the shared instance.
 */
#include "KVLibrary/HotkeyKeyValueHandler.h"

#include <QMutex>

namespace {
QMutex instanceMutex;
HotkeyKeyValueHandler *theInstance = nullptr;

constexpr quint32 kF1 = 0xffbe;
} // namespace

// The parent counts only in the call that creates the instance; later calls ignore it. The lock
// covers creation, not the use of the returned pointer, so release() must not run while a caller
// still holds it.
HotkeyKeyValueHandler *HotkeyKeyValueHandler::instance(QObject *parent)
{
    QMutexLocker lock(&instanceMutex);
    if (!theInstance)
        theInstance = new HotkeyKeyValueHandler(parent);
    return theInstance;
}

void HotkeyKeyValueHandler::release()
{
    // Deleting null does nothing, so a release without an instance is harmless, and the next
    // instance() builds a new table.
    QMutexLocker lock(&instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

HotkeyKeyValueHandler::HotkeyKeyValueHandler(QObject *parent)
    : QObject(parent)
{
    auto add = [this](ushort code, const QString &name, uchar usage, quint32 keysym, const QString &show = QString(),
                      uchar modifierBit = 0, bool function = false) {
        // An empty display text falls back to the name, so getKey_Show() has a text for each
        // entry.
        m_keys.append({code, name, show.isEmpty() ? name : show, usage, modifierBit, keysym, function});
    };
    // Letters.
    const struct { char letter; ushort code; } letters[] = {
        {'A', 0x00}, {'B', 0x0B}, {'C', 0x08}, {'D', 0x02}, {'E', 0x0E}, {'F', 0x03}, {'G', 0x05},
        {'H', 0x04}, {'I', 0x22}, {'J', 0x26}, {'K', 0x28}, {'L', 0x25}, {'M', 0x2E}, {'N', 0x2D},
        {'O', 0x1F}, {'P', 0x23}, {'Q', 0x0C}, {'R', 0x0F}, {'S', 0x01}, {'T', 0x11}, {'U', 0x20},
        {'V', 0x09}, {'W', 0x0D}, {'X', 0x07}, {'Y', 0x10}, {'Z', 0x06}};
    // Usages follow the alphabet but the codes do not, hence the table: "C" has code 0x08, usage
    // 0x04 + 2 = 0x06 and the keysym of lower-case "c", 0x63.
    for (const auto &l : letters)
        add(l.code, QString(QChar(l.letter)), uchar(0x04 + (l.letter - 'A')), quint32(l.letter - 'A' + 'a'));
    // Digits of the main block.
    const ushort digitCodes[] = {0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19};
    // Zero comes after nine in the usages: 1 gives 0x1E, 9 gives 0x26 and 0 gives 0x27.
    for (int d = 0; d < 10; ++d)
        add(digitCodes[d], QString::number(d), uchar(d == 0 ? 0x27 : 0x1D + d), quint32('0' + d));
    // Arrows and the editing block.
    add(0x7B, QStringLiteral("←"), 0x50, 0xff51);
    add(0x7C, QStringLiteral("→"), 0x4F, 0xff53);
    add(0x7E, QStringLiteral("↑"), 0x52, 0xff52);
    add(0x7D, QStringLiteral("↓"), 0x51, 0xff54);
    // Name and display text differ here: getValue() finds this key as "Tap", while getKey_Show()
    // returns "Tab".
    add(0x30, "Tap", 0x2B, 0xff09, "Tab");
    add(0x31, "Space", 0x2C, 0x20);
    add(0x35, "Esc", 0x29, 0xff1b);
    add(0x24, "Return", 0x28, 0xff0d);
    add(0x33, "Backspace", 0x2A, 0xff08);
    add(0x73, "Home", 0x4A, 0xff50);
    add(0x77, "End", 0x4D, 0xff57);
    add(0x74, "PgUp", 0x4B, 0xff55);
    add(0x79, "PgDown", 0x4E, 0xff56);
    add(0x72, "Help", 0x49, 0xff63);
    add(0x75, "Del", 0x4C, 0xffff);
    // Numeric keypad.
    const ushort padCodes[] = {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C};
    // As in the main block, zero comes last: 1 gives usage 0x59, 9 gives 0x61 and 0 gives 0x62.
    // The codes skip 0x5A, which is F20.
    for (int d = 0; d < 10; ++d)
        add(padCodes[d], QStringLiteral("NumPad %1").arg(d), uchar(d == 0 ? 0x62 : 0x58 + d), quint32(0xffb0 + d));
    add(0x45, "NumPad +", 0x57, 0xffab);
    add(0x4E, "NumPad -", 0x56, 0xffad);
    add(0x43, "NumPad *", 0x55, 0xffaa);
    add(0x4B, "NumPad /", 0x54, 0xffaf);
    add(0x41, "NumPad .", 0x63, 0xffae);
    add(0x47, "NumPad Clear", 0x53, 0xff7f);
    add(0x4C, "NumPad Enter", 0x58, 0xff8d);
    add(0x51, "NumPad =", 0x67, 0xffbd);
    // Function keys: F1-F12 belong to the keypad keyboard's own functions, F13-F20 it lacks.
    const ushort fCodes[] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D,
                             0x67, 0x6F, 0x69, 0x6B, 0x71, 0x6A, 0x40, 0x4F, 0x50, 0x5A};
    // The usages come in two runs: F12 ends the first at 0x45 and F13 starts the second at 0x68.
    for (int f = 0; f < 20; ++f)
        add(fCodes[f], QStringLiteral("F%1").arg(f + 1), uchar(f < 12 ? 0x3A + f : 0x68 + f - 12), kF1 + f,
            QString(), 0, true);
    // Punctuation.
    add(0x32, "`", 0x35, 0x60);
    add(0x1B, "-", 0x2D, 0x2d);
    add(0x18, "=", 0x2E, 0x3d);
    add(0x21, "[", 0x2F, 0x5b);
    add(0x1E, "]", 0x30, 0x5d);
    add(0x2A, "\\", 0x31, 0x5c);
    add(0x29, ";", 0x33, 0x3b);
    add(0x27, "'", 0x34, 0x27);
    add(0x2B, ",", 0x36, 0x2c);
    add(0x2F, ".", 0x37, 0x2e);
    add(0x2C, "/", 0x38, 0x2f);
    add(0x39, "CapsLock", 0x39, 0xffe5);
    // Modifiers (Command is the Super key on this platform).
    add(0x38, "Shift", 0xE1, 0xffe1, QStringLiteral("⇧"), 0x02);
    // Left keys use the low four mask bits and right keys the high four. The usage is 0xE0 plus
    // the bit's position: R-Shift has bit 0x20, position 5, so 0xE5.
    add(0x3B, "Control", 0xE0, 0xffe3, QStringLiteral("⌃"), 0x01);
    add(0x3A, "Option", 0xE2, 0xffe9, QStringLiteral("⌥"), 0x04);
    add(0x37, "Command", 0xE3, 0xffeb, QStringLiteral("⌘"), 0x08);
    add(0x3C, "R-Shift", 0xE5, 0xffe2, QStringLiteral("R⇧"), 0x20);
    add(0x3E, "R-Control", 0xE4, 0xffe4, QStringLiteral("R⌃"), 0x10);
    add(0x3D, "R-Option", 0xE6, 0xffea, QStringLiteral("R⌥"), 0x40);
    add(0x36, "R-Command", 0xE7, 0xffec, QStringLiteral("R⌘"), 0x80);
    add(0x3F, "Fn", 0, 0, QString(), 0, true);
    // Media keys of the Mac keyboard.
    add(0x48, "VolumeUp", 0, 0x1008ff13, QString(), 0, true);
    add(0x49, "VolumeDown", 0, 0x1008ff11, QString(), 0, true);
    add(0x4A, "Mute", 0, 0x1008ff12, QString(), 0, true);

    // Inserting a key twice would replace the earlier index, so codes, names and display texts
    // must each stay unique.
    for (int i = 0; i < m_keys.size(); ++i) {
        m_byCode.insert(m_keys[i].code, i);
        m_byName.insert(m_keys[i].name, i);
        m_byShow.insert(m_keys[i].show, i);
    }
}

// The pointer leads into m_keys and holds only as long as the handler lives and the list stays
// unchanged.
const HotkeyKeyValueHandler::Key *HotkeyKeyValueHandler::keyOf(ushort code) const
{
    const auto it = m_byCode.constFind(code);
    return it == m_byCode.constEnd() ? nullptr : &m_keys[*it];
}

// Display texts of ordinary keys, such as "Tab", also give 0xFFFF. Zero could not mean "unknown",
// since it is the code of "A".
ushort HotkeyKeyValueHandler::getValue_Show(const QString &symbol) const
{
    const auto it = m_byShow.constFind(symbol);
    if (it == m_byShow.constEnd() || !m_keys[*it].modifierBit)
        return 0xFFFF;
    return m_keys[*it].code;
}

int HotkeyKeyValueHandler::getValue(const QString &keyName) const
{
    const auto it = m_byName.constFind(keyName);
    return it == m_byName.constEnd() ? -1 : m_keys[*it].code;
}

// The code is a single byte here, which is enough because the highest code in the table is 0x7E.
QString HotkeyKeyValueHandler::getKey(const uchar &code) const
{
    const Key *key = keyOf(code);
    return key ? key->name : QString();
}

QString HotkeyKeyValueHandler::getKey_Show(const ushort &code) const
{
    const Key *key = keyOf(code);
    return key ? key->show : QString();
}

bool HotkeyKeyValueHandler::isFunctionsKey(ushort code) const
{
    const Key *key = keyOf(code);
    return key && key->function;
}

bool HotkeyKeyValueHandler::isModifiers(ushort code) const
{
    const Key *key = keyOf(code);
    return key && key->modifierBit;
}

// Zero stands both for an unknown code and for a key without a usage, such as Fn. Modifiers have a
// usage as well as a mask bit: 0x3B gives 0xE0 here and 0x01 from mapToHardwareModifiersKey().
uchar HotkeyKeyValueHandler::mapToHardwareKey(ushort code) const
{
    const Key *key = keyOf(code);
    return key ? key->usage : 0;
}

uchar HotkeyKeyValueHandler::mapToHardwareModifiersKey(ushort code) const
{
    const Key *key = keyOf(code);
    return key ? key->modifierBit : 0;
}
