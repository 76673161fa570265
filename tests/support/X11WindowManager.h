#pragma once

// For tests that link X11 themselves; header only, so that the support
// library does not need X11.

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

} // namespace KVTest
