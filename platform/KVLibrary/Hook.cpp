#include "KVLibrary/Hook.h"

namespace {
Hook *theInstance = nullptr;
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
    if (keyboard == m_keyboard && mouse == m_mouse)
        return;
    m_keyboard = keyboard;
    m_mouse = mouse;
    emit hooksChanged(keyboard, mouse);
}
