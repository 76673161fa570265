#pragma once

#include <QObject>

// The system-wide keyboard and mouse hook. Each hook is switched on and off
// on its own; while one is on, what it observes is emitted on the main
// thread. Key codes are those of HotkeyKeyValueHandler (54 to 62 the
// modifier keys).
class Hook : public QObject
{
    Q_OBJECT
public:
    static Hook *instance();
    // Switches both hooks off when `disable` is set, then deletes the object.
    static void release(bool disable = true);

    void enableKeyboardHook();
    bool isKeyboardHookEnabled() const { return m_keyboard; }
    void enableMouseHook();
    void disableMouseHook();
    bool isMouseHookEnabled() const { return m_mouse; }
    // Both hooks off.
    void disableHook();

signals:
    void sendKeyDownValue(uint code);
    void sendFlagsValue(int code);
    void sendKeyUpValue(uint code);
    void sendMousePressValue(uint button);
    void sendCurrentMouseCoordinate(int x, int y);
    // A hook was switched on or off; the platform backends follow it.
    void hooksChanged(bool keyboard, bool mouse);

private:
    Hook() = default;
    void setHooks(bool keyboard, bool mouse);

    bool m_keyboard = false;
    bool m_mouse = false;
};
