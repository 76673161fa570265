/*
 * Sends synthetic key, button and pointer events through XTest and finds the application that owns
 * the active window. The process shares one instance and one display connection, opened on first
 * use. Public calls on the instance take the mutex and then go through open; the private helpers
 * rely on that lock being held.
 */
#include "KVLibrary/X11Input.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

namespace {
Display *dpy(void *display)
{
    return static_cast<Display *>(display);
}
} // namespace

X11Input &X11Input::instance()
{
    static X11Input input;
    return input;
}

X11Input::~X11Input()
{
    if (m_display)
        XCloseDisplay(dpy(m_display));
}

// Connects on the first call only. A failed attempt is remembered too, so later calls return false
// without trying or logging again. The caller holds m_mutex.
bool X11Input::open()
{
    if (m_tried)
        return m_display && m_xtest;
    m_tried = true;
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        qWarning() << "X11 input: cannot open the display";
        return false;
    }
    int event, error, major, minor;
    m_xtest = XTestQueryExtension(dpy(m_display), &event, &error, &major, &minor);
    if (!m_xtest)
        qWarning() << "X11 input: the XTest extension is missing";
    return m_xtest;
}

bool X11Input::available()
{
    QMutexLocker lock(&m_mutex);
    return open();
}

bool X11Input::key(quint32 keysym, bool down)
{
    QMutexLocker lock(&m_mutex);
    if (!open() || !keysym)
        return false;
    // Only the key itself is sent: a keysym on the Shift level presses the bare key, without
    // Shift.
    const KeyCode code = XKeysymToKeycode(dpy(m_display), keysym);
    if (!code)
        return false;
    XTestFakeKeyEvent(dpy(m_display), code, down ? True : False, CurrentTime);
    // Xlib buffers requests; without the flush the event could wait until some later call.
    XFlush(dpy(m_display));
    return true;
}

// Needs m_mutex held and a successful open, as typeText ensures. Where "a" is the key's first
// level and "A" its Shift level, typing "A" wraps the press in Shift.
bool X11Input::typeKeysym(quint32 keysym)
{
    Display *d = dpy(m_display);
    KeyCode code = XKeysymToKeycode(d, keysym);
    // Usable only when the keysym sits on the first group without or with Shift.
    const bool plain = code && XkbKeycodeToKeysym(d, code, 0, 0) == keysym;
    const bool shifted = code && !plain && XkbKeycodeToKeysym(d, code, 0, 1) == keysym;
    if (plain || shifted) {
        const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XFlush(d);
        return true;
    }
    // No key produces the character: map it on a spare key code for one press.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    KeySym *map = XGetKeyboardMapping(d, minCode, maxCode - minCode + 1, &perCode);
    int spare = 0;
    // Takes the highest key code whose symbols are all NoSymbol, so that no key in use is
    // remapped. The table has perCode symbols for each key code: with minCode 8 and perCode 7,
    // code 10 owns indexes 14 to 20.
    for (int c = maxCode; c >= minCode && !spare; --c) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(c - minCode) * perCode + i] == NoSymbol;
        if (empty)
            spare = c;
    }
    XFree(map);
    if (!spare)
        return false;
    KeySym sym = keysym;
    // Clients need a moment to take in the new mapping before and after the press.
    XChangeKeyboardMapping(d, spare, 1, &sym, 1);
    XSync(d, False);
    QThread::msleep(50);
    XTestFakeKeyEvent(d, spare, True, CurrentTime);
    XTestFakeKeyEvent(d, spare, False, CurrentTime);
    XSync(d, False);
    QThread::msleep(50);
    // Empties the key code again, so that it is found as spare for the next such character.
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(d, spare, 1, &none, 1);
    XFlush(d);
    return true;
}

bool X11Input::typeText(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    if (!open())
        return false;
    bool ok = true;
    for (const uint ucs : text.toUcs4()) {
        // Code points in the two Latin-1 ranges are their own keysyms, such as 0xe9 for U+00E9.
        // Others get the Unicode flag, so U+20AC becomes 0x010020ac.
        quint32 keysym;
        if (ucs == '\n' || ucs == '\r')
            keysym = XK_Return;
        else if (ucs == '\t')
            keysym = XK_Tab;
        else if ((ucs >= 0x20 && ucs < 0x7f) || (ucs >= 0xa0 && ucs <= 0xff))
            keysym = ucs;
        else
            keysym = 0x01000000 | ucs;
        // The call stands before && so that the characters after a failed one are still typed.
        ok = typeKeysym(keysym) && ok;
    }
    return ok;
}

bool X11Input::button(int xButton, bool down)
{
    QMutexLocker lock(&m_mutex);
    if (!open() || xButton < 1)
        return false;
    XTestFakeButtonEvent(dpy(m_display), uint(xButton), down ? True : False, CurrentTime);
    XFlush(dpy(m_display));
    return true;
}

bool X11Input::move(int x, int y)
{
    QMutexLocker lock(&m_mutex);
    if (!open())
        return false;
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(dpy(m_display), -1, x, y, CurrentTime);
    XFlush(dpy(m_display));
    return true;
}

QStringList X11Input::activeApplication()
{
    QMutexLocker lock(&m_mutex);
    if (!open())
        return {};
    Display *d = dpy(m_display);
    const Atom activeAtom = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (activeAtom == None)
        return {};
    // Reads one 32-bit property value. Xlib hands such items over as unsigned long, even where
    // that type has 64 bits, hence the cast.
    auto cardinal = [d](Window w, Atom property, Atom type, unsigned long *value) {
        Atom actualType;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        const int status = XGetWindowProperty(d, w, property, 0, 1, False, type, &actualType, &format, &count,
                                              &after, &data);
        const bool ok = status == Success && data && count == 1 && format == 32;
        if (ok)
            *value = *reinterpret_cast<unsigned long *>(data);
        if (data)
            XFree(data);
        return ok;
    };
    unsigned long window = 0;
    if (!cardinal(DefaultRootWindow(d), activeAtom, XA_WINDOW, &window) || !window)
        return {};
    QStringList names;
    XClassHint hint;
    if (XGetClassHint(d, Window(window), &hint)) {
        names << QString::fromLocal8Bit(hint.res_name) << QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    unsigned long pid = 0;
    if (pidAtom != None && cardinal(Window(window), pidAtom, XA_CARDINAL, &pid) && pid) {
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
        const QString target = exe.symLinkTarget();
        if (!target.isEmpty())
            names << QFileInfo(target).fileName() << target;
    }
    names.removeAll(QString());
    return names;
}
