#pragma once

// For tests that link X11 themselves; header only, so that the support
// library does not need X11.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace KVTest {

// Whether a window manager runs on the display (it names its check window).
inline bool windowManagerRuns(Display *display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return found;
}

// Starts openbox on the display and waits until it manages windows. The
// window manager finds its themes where the system keeps them, not in the
// test's own data folders.
inline bool startWindowManager(QProcess &windowManager, Display *display)
{
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) {
        qWarning("the openbox window manager is not installed");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    windowManager.setProcessEnvironment(environment);
    windowManager.start(openbox, {"--sm-disable"});
    if (!windowManager.waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!windowManagerRuns(display)) {
        if (waited.hasExpired(10000) || windowManager.state() != QProcess::Running)
            return false;
        QTest::qWait(20);
    }
    return windowManager.state() == QProcess::Running;
}

} // namespace KVTest
