/*
 * Feeds the hook from the X server's RECORD extension. Switching a hook on opens a second
 * connection on which a separate thread blocks and receives events; each is queued to the
 * backend's own thread, translated to a key or button code and injected into the hook. The control
 * connection creates, stops and frees the recording and looks up keysyms, and it has to outlive
 * the recording.
 */
#include "KVLibrary/HookX11Backend.h"

#include "KVLibrary/Hook.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/record.h>

namespace {

Display *display(void *d)
{
    return static_cast<Display *>(d);
}

// Runs on the recording thread: the event is handed to the main thread.
void recorded(XPointer closure, XRecordInterceptData *data)
{
    auto *backend = reinterpret_cast<HookX11Backend *>(closure);
    if (data->category == XRecordFromServer && data->data && data->data_len > 0) {
        // The top bit only marks events sent by another client. The next byte is the keycode or
        // the button number.
        const int type = data->data[0] & 0x7F;
        const int detail = data->data[1];
        QPointer<HookX11Backend> guard(backend);
        QMetaObject::invokeMethod(
            backend,
            [guard, type, detail] {
                if (guard)
                    guard->handleEvent(type, detail);
            },
            Qt::QueuedConnection);
    }
    // Outside the condition because data of every category has to be freed.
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
    // The hook becomes the parent and deletes the backend, so the caller need not keep the
    // pointer.
    return new HookX11Backend(hook, control);
}

HookX11Backend::HookX11Backend(Hook *hook, void *controlDisplay)
    : QObject(hook)
    , m_hook(hook)
    , m_control(controlDisplay)
{
    connect(hook, &Hook::hooksChanged, this, &HookX11Backend::follow);
}

HookX11Backend::~HookX11Backend()
{
    // Comes first because stopping still needs the control connection.
    stopRecording();
    XCloseDisplay(display(m_control));
}

// Builds the table once, on first use. When several keys share a keysym the first one wins; 0xFFFF
// means there is no code.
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

// One recording serves both hooks and runs while either is on; the hook itself drops what belongs
// to the one that is off.
void HookX11Backend::follow(bool keyboard, bool mouse)
{
    if (keyboard || mouse)
        startRecording();
    else
        stopRecording();
}

void HookX11Backend::startRecording()
{
    // A set recorder means recording is running, so adding the second hook changes nothing. After
    // a failure it stays null and the next change tries again.
    if (m_recorder)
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
    // The range covers KeyPress (2), KeyRelease (3) and ButtonPress (4); button releases and
    // pointer motion lie outside it.
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonPress;
    m_context = XRecordCreateContext(display(m_control), 0, &clients, 1, &range, 1);
    XFree(range);
    // The server has to know the context before the other connection asks to enable it.
    XSync(display(m_control), False);
    if (!m_context) {
        qWarning() << "Keyboard hook: recording could not start";
        XCloseDisplay(data);
        return;
    }
    // The data connection blocks in the recording until the context is
    // disabled; it is used by the recording thread alone.
    m_data = data;
    const unsigned long context = m_context;
    m_recorder = QThread::create([this, data, context] {
        if (!XRecordEnableContext(data, context, recorded, reinterpret_cast<XPointer>(this)))
            qWarning() << "Keyboard hook: recording could not start";
    });
    m_recorder->start();
}

void HookX11Backend::stopRecording()
{
    if (!m_recorder)
        return;
    // Ends the blocking call in the recording thread; the sync makes sure the server has the
    // request before the wait. Freeing the context and closing the data connection must come after
    // the wait, as the thread uses both until then.
    XRecordDisableContext(display(m_control), m_context);
    XSync(display(m_control), False);
    m_recorder->wait();
    delete m_recorder;
    m_recorder = nullptr;
    XRecordFreeContext(display(m_control), m_context);
    XSync(display(m_control), False);
    m_context = 0;
    XCloseDisplay(display(m_data));
    m_data = nullptr;
}

void HookX11Backend::handleEvent(int type, int detail)
{
    if (type == ButtonPress) {
        m_hook->injectMousePress(buttonCode(uint(detail)));
        return;
    }
    if (type != KeyPress && type != KeyRelease)
        return;
    // Group 0 and level 0 give the unshifted keysym, so a key has the same code with or without
    // Shift.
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
