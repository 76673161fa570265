#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where sub-windows open: centred on the main window and wholly on the
// screen that holds it, or centred on that screen when the main window is
// not shown. The main window registers itself; nothing else is known here.
class WindowPlacement
{
public:
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();

    // Moves (and, when it is larger than the screen, shrinks) a top-level
    // window before it is shown. The anchor is the window it belongs to;
    // without one, or when it is hidden or minimised, the main window.
    static void place(QWidget *window, QWidget *anchor = nullptr);
    // Like place(), for a window that may already be on screen: one that is
    // visible and not minimised stays where the user put it.
    static void placeIfHidden(QWidget *window, QWidget *anchor = nullptr);

    // The frame rectangle of that size centred on the anchor (or the screen
    // when the anchor is empty) and moved wholly inside the screen's
    // available area; a frame larger than the area takes the area's size.
    static QRect centred(const QSize &frame, const QRect &anchor, const QRect &available);
};
