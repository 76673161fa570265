#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The one key-code table of the program. Codes are the macOS-style virtual
// key codes that profiles store; each has the name the hotkey menus show, a
// display name, a USB keyboard usage (or modifier bit) and an X keysym.
class HotkeyKeyValueHandler : public QObject
{
    Q_OBJECT
public:
    struct Key
    {
        ushort code;
        QString name;
        QString show;
        uchar usage;      // USB keyboard usage; 0 when the device keyboard has none
        uchar modifierBit; // USB modifier mask bit; 0 for ordinary keys
        quint32 keysym;   // X keysym; 0 when none
        bool function;    // a function key the device keyboard does not send
    };

    static HotkeyKeyValueHandler *instance(QObject *parent = nullptr);
    static void release();

    // Code of a modifier symbol ("⌘", "R⌘", "⌃", "R⌃", "⇧", "R⇧", "⌥", "R⌥"); 0xFFFF when unknown.
    ushort getValue_Show(const QString &symbol) const;
    // Code of a key name of the hotkey menus; -1 when unknown.
    int getValue(const QString &keyName) const;
    // Name of a code; empty when none.
    QString getKey(const uchar &code) const;
    // Display name of a code; empty when none.
    QString getKey_Show(const ushort &code) const;
    bool isFunctionsKey(ushort code) const;
    bool isModifiers(ushort code) const;
    // USB keyboard usage of a code (0 when none).
    uchar mapToHardwareKey(ushort code) const;
    // USB modifier mask of a modifier code (0 when it is none).
    uchar mapToHardwareModifiersKey(ushort code) const;

    // Whole entry of a code, or null.
    const Key *keyOf(ushort code) const;
    QList<Key> keys() const { return m_keys; }

private:
    explicit HotkeyKeyValueHandler(QObject *parent);

    QList<Key> m_keys;
    QHash<ushort, int> m_byCode;
    QHash<QString, int> m_byName;
    QHash<QString, int> m_byShow;
};
