#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Types on the computer's keyboard. Codes are the key codes of
// HotkeyKeyValueHandler, except in sendKey(code, false), which takes the
// media key numbers 173-179.
class SimulatedKeyboardEvent : public QObject
{
    Q_OBJECT
public:
    explicit SimulatedKeyboardEvent(QObject *parent = nullptr);

    void sendKeyDown(unsigned short code);
    void sendKeyUp(unsigned short code);
    // One press and release. With `virtualKeyCode` false, `code` is a media
    // key: 173 mute, 174 volume down, 175 volume up, 176 next, 177 previous,
    // 178 stop, 179 play or pause.
    void sendKey(unsigned short code, bool virtualKeyCode);
    void sendString(const QString &text);
    // Presses every code in order, then releases them in reverse order.
    void implementSimulateKeyboardInput(QList<unsigned short> &codes, bool wait);
    // The same for key names ("Control", "V").
    void implementSimulateKeyboardInput(QList<QString> &keys, bool wait);

private:
    void key(unsigned short code, bool down);
};
