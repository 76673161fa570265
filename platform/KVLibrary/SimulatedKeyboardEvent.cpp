/*
 * Sends key presses and typed text to the X11 desktop. Each public method takes the sequence
 * mutex, then reports its call to PlatformSimulation, and goes on only if that says to act. Key
 * codes are turned into keysyms by HotkeyKeyValueHandler or, for media keys, by a small table
 * here, and X11Input delivers them. Failures are logged and not returned to the caller.
 */
#include "KVLibrary/SimulatedKeyboardEvent.h"

#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/X11Input.h"

#include <QDebug>
#include <QRecursiveMutex>
#include <QThread>

namespace {

// Keys are sent from the GUI thread and from worker threads alike: one
// combination or text goes out whole before another begins.
QRecursiveMutex &sequenceMutex()
{
    // Recursive, so a thread already holding it can call another sending method without deadlock.
    static QRecursiveMutex mutex;
    return mutex;
}

quint32 mediaKeysym(unsigned short code)
{
    switch (code) {
    case 173: return 0x1008ff12; // XF86AudioMute
    case 174: return 0x1008ff11; // XF86AudioLowerVolume
    case 175: return 0x1008ff13; // XF86AudioRaiseVolume
    case 176: return 0x1008ff17; // XF86AudioNext
    case 177: return 0x1008ff16; // XF86AudioPrev
    case 178: return 0x1008ff15; // XF86AudioStop
    case 179: return 0x1008ff14; // XF86AudioPlay
    // Zero marks a code outside 173 to 179; sendKey() then logs it and sends nothing.
    default: return 0;
    }
}

} // namespace

SimulatedKeyboardEvent::SimulatedKeyboardEvent(QObject *parent)
    : QObject(parent)
{
}

void SimulatedKeyboardEvent::key(unsigned short code, bool down)
{
    const auto *entry = HotkeyKeyValueHandler::instance()->keyOf(code);
    // A code with no entry or no keysym, or one X11Input refuses, is only logged; the caller
    // carries on with its remaining keys.
    if (!entry || !entry->keysym || !X11Input::instance().key(entry->keysym, down))
        qInfo() << "Key code" << code << "cannot be sent on this desktop";
}

void SimulatedKeyboardEvent::sendKeyDown(unsigned short code)
{
    QMutexLocker lock(&sequenceMutex());
    if (PlatformSimulation::actOnX11(QStringLiteral("SimulatedKeyboardEvent::sendKeyDown %1").arg(code)))
        key(code, true);
}

void SimulatedKeyboardEvent::sendKeyUp(unsigned short code)
{
    QMutexLocker lock(&sequenceMutex());
    if (PlatformSimulation::actOnX11(QStringLiteral("SimulatedKeyboardEvent::sendKeyUp %1").arg(code)))
        key(code, false);
}

void SimulatedKeyboardEvent::sendKey(unsigned short code, bool virtualKeyCode)
{
    QMutexLocker lock(&sequenceMutex());
    if (!PlatformSimulation::actOnX11(QStringLiteral("SimulatedKeyboardEvent::sendKey %1 %2").arg(code).arg(virtualKeyCode)))
        return;
    // The flag picks the lookup: true goes through the key table, false through the media keysyms,
    // so 174 is sent as 0x1008ff11.
    if (virtualKeyCode) {
        key(code, true);
        key(code, false);
        return;
    }
    const quint32 keysym = mediaKeysym(code);
    // The release below is sent only after a press that succeeded.
    if (!keysym || !X11Input::instance().key(keysym, true)) {
        qInfo() << "Media key" << code << "cannot be sent on this desktop";
        return;
    }
    X11Input::instance().key(keysym, false);
}

void SimulatedKeyboardEvent::sendString(const QString &text)
{
    QMutexLocker lock(&sequenceMutex());
    // Tests see the text; logs never do, since it may be a password.
    if (PlatformSimulation::isSimulated()) {
        PlatformSimulation::instance()->record(QStringLiteral("SimulatedKeyboardEvent::sendString ") + text);
        return;
    }
    // Only the length goes into this call description, so the text itself stays out of the log.
    if (PlatformSimulation::actOnX11(QStringLiteral("SimulatedKeyboardEvent::sendString (%1 characters)").arg(text.size()))
        && !X11Input::instance().typeText(text))
        qInfo() << "Text could not be typed on this desktop";
}

void SimulatedKeyboardEvent::implementSimulateKeyboardInput(QList<unsigned short> &codes, bool wait)
{
    QMutexLocker lock(&sequenceMutex());
    QStringList parts;
    for (unsigned short code : codes)
        parts << QString::number(code);
    if (!PlatformSimulation::actOnX11(QStringLiteral("SimulatedKeyboardEvent::implementSimulateKeyboardInput %1").arg(parts.join(','))))
        return;
    // Pressed in list order and released in reverse, so the first key is held around the others:
    // codes 17, 67 give 17 down, 67 down, 67 up, 17 up.
    for (unsigned short code : codes)
        key(code, true);
    // Holds the combination down for 20 ms; the mutex stays locked meanwhile, so other senders
    // wait too.
    if (wait)
        QThread::msleep(20);
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        key(*it, false);
}

void SimulatedKeyboardEvent::implementSimulateKeyboardInput(QList<QString> &keys, bool wait)
{
    QMutexLocker lock(&sequenceMutex());
    // Comes before the names are looked up, so under tests a combination with an unknown name is
    // recorded as well.
    if (!PlatformSimulation::actOnX11(QStringLiteral("SimulatedKeyboardEvent::implementSimulateKeyboardInput %1").arg(keys.join('+'))))
        return;
    // All names are resolved before the first press. An unknown one, for which getValue() is
    // negative, then ends the call with no key left down.
    QList<unsigned short> codes;
    for (const QString &name : keys) {
        const int code = HotkeyKeyValueHandler::instance()->getValue(name);
        if (code < 0) {
            qInfo().noquote() << "Unknown key name" << name << "; combination not sent";
            return;
        }
        codes << static_cast<unsigned short>(code);
    }
    for (unsigned short code : codes)
        key(code, true);
    if (wait)
        QThread::msleep(20);
    // Walks backwards through the resolved codes, so the key pressed first is let go last.
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        key(*it, false);
}
