#pragma once

#include <QObject>

class Hook;
class QThread;

// Feeds the hook from the X server: while a hook is on, key presses and
// releases and button presses of the whole desktop are recorded (the RECORD
// extension) and reported through the hook as key-table codes.
class HookX11Backend : public QObject
{
    Q_OBJECT
public:
    // A backend for the hook when an X display can be opened; otherwise null
    // and the hook keeps its flags only.
    static HookX11Backend *create(Hook *hook);
    ~HookX11Backend() override;

    // Key-table code of an X keysym; 0xFFFF when the table has none.
    static ushort codeOfKeysym(unsigned long keysym);
    // Code reported for a mouse button: outside the key table.
    static uint buttonCode(uint button) { return 0x10000u + button; }

    // One recorded event, on the main thread: X event type and detail (key
    // code or button).
    void handleEvent(int type, int detail);

private:
    HookX11Backend(Hook *hook, void *controlDisplay);
    void follow(bool keyboard, bool mouse);
    void startRecording();
    void stopRecording();

    Hook *m_hook;
    void *m_control;           // Display * for queries and context control
    void *m_data = nullptr;    // Display * that receives the recorded events
    unsigned long m_context = 0;
    QThread *m_recorder = nullptr; // blocks in the recording while a hook is on
};
