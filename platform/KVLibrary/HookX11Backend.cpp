#include "KVLibrary/HookX11Backend.h"

#include "KVLibrary/Hook.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"

#include <QDebug>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/record.h>

namespace {

Display *display(void *d)
{
    return static_cast<Display *>(d);
}

void recorded(XPointer closure, XRecordInterceptData *data)
{
    auto *backend = reinterpret_cast<HookX11Backend *>(closure);
    if (data->category == XRecordFromServer && data->data && data->data_len > 0) {
        const unsigned char *bytes = data->data;
        backend->handleEvent(bytes[0] & 0x7F, bytes[1]);
    }
    XRecordFreeData(data);
}

} // namespace

HookX11Backend *HookX11Backend::create(Hook *hook)
{
    Display *control = XOpenDisplay(nullptr);
    if (!control)
        return nullptr;
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        qWarning() << "Keyboard hook: the X server has no RECORD extension; hotkeys can only be picked from the menu";
        XCloseDisplay(control);
        return nullptr;
    }
    return new HookX11Backend(hook, control);
}

HookX11Backend::HookX11Backend(Hook *hook, void *controlDisplay)
    : QObject(hook)
    , m_hook(hook)
    , m_control(controlDisplay)
{
    m_poll = new QTimer(this);
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, &HookX11Backend::readReplies);
    connect(hook, &Hook::hooksChanged, this, &HookX11Backend::follow);
}

HookX11Backend::~HookX11Backend()
{
    stopRecording();
    XCloseDisplay(display(m_control));
}

ushort HookX11Backend::codeOfKeysym(unsigned long keysym)
{
    static const QHash<unsigned long, ushort> codes = [] {
        QHash<unsigned long, ushort> byKeysym;
        for (const HotkeyKeyValueHandler::Key &key : HotkeyKeyValueHandler::instance()->keys()) {
            if (key.keysym && !byKeysym.contains(key.keysym))
                byKeysym.insert(key.keysym, key.code);
        }
        // Alt reported as Meta by some keyboard maps.
        byKeysym.insert(0xffe7, byKeysym.value(0xffe9, 0xFFFF));
        byKeysym.insert(0xffe8, byKeysym.value(0xffea, 0xFFFF));
        return byKeysym;
    }();
    return codes.value(keysym, 0xFFFF);
}

void HookX11Backend::follow(bool keyboard, bool mouse)
{
    if (keyboard || mouse)
        startRecording();
    else
        stopRecording();
}

void HookX11Backend::startRecording()
{
    if (m_data)
        return;
    Display *data = XOpenDisplay(nullptr);
    if (!data)
        return;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange *range = XRecordAllocRange();
    if (!range) {
        XCloseDisplay(data);
        return;
    }
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonPress;
    m_context = XRecordCreateContext(display(m_control), 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(display(m_control), False);
    if (!m_context || !XRecordEnableContextAsync(data, m_context, recorded, reinterpret_cast<XPointer>(this))) {
        qWarning() << "Keyboard hook: recording could not start";
        if (m_context)
            XRecordFreeContext(display(m_control), m_context);
        m_context = 0;
        XCloseDisplay(data);
        return;
    }
    m_data = data;
    m_notifier = new QSocketNotifier(ConnectionNumber(data), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HookX11Backend::readReplies);
    m_poll->start();
    readReplies();
}

void HookX11Backend::stopRecording()
{
    if (!m_data)
        return;
    m_poll->stop();
    delete m_notifier;
    m_notifier = nullptr;
    XRecordDisableContext(display(m_control), m_context);
    XRecordFreeContext(display(m_control), m_context);
    XSync(display(m_control), False);
    m_context = 0;
    XCloseDisplay(display(m_data));
    m_data = nullptr;
}

void HookX11Backend::readReplies()
{
    if (m_data)
        XRecordProcessReplies(display(m_data));
}

void HookX11Backend::handleEvent(int type, int detail)
{
    if (type == ButtonPress) {
        m_hook->injectMousePress(buttonCode(uint(detail)));
        return;
    }
    if (type != KeyPress && type != KeyRelease)
        return;
    const KeySym keysym = XkbKeycodeToKeysym(display(m_control), KeyCode(detail), 0, 0);
    const ushort code = codeOfKeysym(keysym);
    if (code == 0xFFFF)
        return;
    // Modifiers are reported once, when pressed; each report toggles them.
    if (HotkeyKeyValueHandler::instance()->isModifiers(code)) {
        if (type == KeyPress)
            m_hook->injectFlags(int(code));
        return;
    }
    if (type == KeyPress)
        m_hook->injectKeyDown(code);
    else
        m_hook->injectKeyUp(code);
}
