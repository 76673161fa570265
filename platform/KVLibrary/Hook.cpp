/*
 * Keeps the on/off state of the two input hooks and turns raw input into signals. Each switch goes
 * through setHooks(), which runs the pointer poll and announces the change to the backend. Input
 * comes back through the inject functions, which queue it to the thread of the hook, where it is
 * emitted if the matching hook is on.
 */
#include "KVLibrary/Hook.h"

#include "KVLibrary/HookX11Backend.h"
#include "KVLibrary/PlatformSimulation.h"

#include <QCursor>
#include <QTimer>

namespace {
Hook *theInstance = nullptr;
}

Hook::Hook()
{
    m_pointerPoll = new QTimer(this);
    m_pointerPoll->setInterval(pointerPollMs);
    connect(m_pointerPoll, &QTimer::timeout, this, &Hook::pollPointer);
    // The desktop's events feed the hook on X11; elsewhere only the flags are kept.
    if (PlatformSimulation::backend() == PlatformSimulation::Backend::X11)
        HookX11Backend::create(this);
}

Hook *Hook::instance()
{
    if (!theInstance)
        theInstance = new Hook;
    return theInstance;
}

void Hook::release(bool disable)
{
    if (!theInstance)
        return;
    // Done before the delete so that listeners of hooksChanged still hear that both hooks went
    // off.
    if (disable)
        theInstance->disableHook();
    delete theInstance;
    theInstance = nullptr;
}

void Hook::enableKeyboardHook()
{
    setHooks(true, m_mouse);
}

void Hook::enableMouseHook()
{
    setHooks(m_keyboard, true);
}

void Hook::disableMouseHook()
{
    setHooks(m_keyboard, false);
}

void Hook::disableHook()
{
    setHooks(false, false);
}

void Hook::setHooks(bool keyboard, bool mouse)
{
    // Repeated calls with the same state emit nothing, so hooksChanged stands for a real change.
    if (keyboard == m_keyboard && mouse == m_mouse)
        return;
    m_keyboard = keyboard;
    m_mouse = mouse;
    if (mouse) {
        if (!m_pointerPoll->isActive())
            m_pointerPoll->start();
    } else {
        m_pointerPoll->stop();
        // Forgets the last position, so the first poll after switching on again reports the
        // pointer even if it has not moved.
        m_pointerKnown = false;
    }
    emit hooksChanged(keyboard, mouse);
}

void Hook::pollPointer()
{
    reportPointer(QCursor::pos());
}

void Hook::reportPointer(const QPoint &position)
{
    if (!m_mouse || (m_pointerKnown && position == m_lastPointer))
        return;
    m_pointerKnown = true;
    m_lastPointer = position;
    emit sendCurrentMouseCoordinate(position.x(), position.y());
}

void Hook::injectKeyDown(uint code)
{
    // The flag is tested on delivery, not here: a key injected just before the hook goes off is
    // dropped if the event loop runs later.
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (m_keyboard)
                emit sendKeyDownValue(code);
        },
        Qt::QueuedConnection);
}

void Hook::injectKeyUp(uint code)
{
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (m_keyboard)
                emit sendKeyUpValue(code);
        },
        Qt::QueuedConnection);
}

void Hook::injectFlags(int code)
{
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (m_keyboard)
                emit sendFlagsValue(code);
        },
        Qt::QueuedConnection);
}

void Hook::injectMousePress(uint button)
{
    QMetaObject::invokeMethod(
        this,
        [this, button] {
            if (m_mouse)
                emit sendMousePressValue(button);
        },
        Qt::QueuedConnection);
}

void Hook::injectPointerPosition(int x, int y)
{
    // Shares reportPointer() with the poll, so an injected position equal to the last one is not
    // reported again.
    QMetaObject::invokeMethod(
        this, [this, x, y] { reportPointer(QPoint(x, y)); }, Qt::QueuedConnection);
}
