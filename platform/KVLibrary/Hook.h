#pragma once

#include <QObject>
#include <QPoint>

class QTimer;

// The system-wide keyboard and mouse hook. Each hook is switched on and off
// on its own; while one is on, what it observes is emitted on the main
// thread. Key codes are those of HotkeyKeyValueHandler (54 to 62 the
// modifier keys). While the mouse hook is on the pointer position is polled
// and reported whenever it moved.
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

    // Test backend: reports made as the system would make them, from any
    // thread. Each is delivered on the main thread, and only while its hook
    // is on then (keys and flags: keyboard hook; buttons and positions:
    // mouse hook).
    void injectKeyDown(uint code);
    void injectKeyUp(uint code);
    void injectFlags(int code);
    void injectMousePress(uint button);
    void injectPointerPosition(int x, int y);

    // How often the pointer is polled while the mouse hook is on.
    static const int pointerPollMs = 40;

signals:
    void sendKeyDownValue(uint code);
    void sendFlagsValue(int code);
    void sendKeyUpValue(uint code);
    void sendMousePressValue(uint button);
    void sendCurrentMouseCoordinate(int x, int y);
    // A hook was switched on or off; the platform backends follow it.
    void hooksChanged(bool keyboard, bool mouse);

private:
    Hook();
    void setHooks(bool keyboard, bool mouse);
    void pollPointer();
    void reportPointer(const QPoint &position);

    bool m_keyboard = false;
    bool m_mouse = false;
    QTimer *m_pointerPoll = nullptr;
    QPoint m_lastPointer;
    bool m_pointerKnown = false;
};
