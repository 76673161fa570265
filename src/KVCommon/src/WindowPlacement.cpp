/*
 * Works out where a top-level window should open and moves it there. place() picks an owner window
 * (the anchor's window, else the registered main window), takes that owner's screen, settles the
 * window's size and lets centred() compute the final rectangle. The main window must be registered
 * before it can serve as owner; until then the primary screen is used.
 */
#include "KVCommon/src/WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// QPointer turns null by itself when the widget is destroyed, so mainWindow() returns null
// afterwards instead of a dangling pointer.
QPointer<QWidget> &registeredMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

bool isOnScreen(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized();
}

} // namespace

void WindowPlacement::setMainWindow(QWidget *window)
{
    registeredMainWindow() = window;
}

QWidget *WindowPlacement::mainWindow()
{
    return registeredMainWindow();
}

QRect WindowPlacement::centred(const QSize &frame, const QRect &anchor, const QRect &available)
{
    QRect rect(QPoint(0, 0), frame.boundedTo(available.size()));
    rect.moveCenter(anchor.isValid() ? anchor.center() : available.center());
    // The size was already cut to the area, so pulling one edge in cannot push the opposite one
    // out. Example: an 800 x 600 frame centred on (100, 100) in an area starting at (0, 0) gets
    // left -299 and top -199, and both are moved to 0.
    if (rect.right() > available.right())
        rect.moveRight(available.right());
    if (rect.bottom() > available.bottom())
        rect.moveBottom(available.bottom());
    if (rect.left() < available.left())
        rect.moveLeft(available.left());
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    return rect;
}

void WindowPlacement::place(QWidget *window, QWidget *anchor)
{
    if (!window)
        return;
    window = window->window();
    QWidget *owner = anchor ? anchor->window() : nullptr;
    if (!isOnScreen(owner) || owner == window)
        owner = mainWindow();
    // The main window may itself be hidden or be the very window being placed, so the fallback
    // needs the same test.
    if (!isOnScreen(owner) || owner == window)
        owner = nullptr;

    QScreen *screen = nullptr;
    if (owner)
        screen = QGuiApplication::screenAt(owner->frameGeometry().center());
    // screenAt() gives null when the owner's centre lies outside all screens, for example when it
    // is dragged partly off the desktop.
    if (!screen && owner)
        screen = owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();

    // A window's size before its first show is what its layout asks for.
    window->ensurePolished();
    // WA_Resized marks an explicitly chosen size, which adjustSize() would overwrite.
    if (!window->testAttribute(Qt::WA_Resized) && !window->isVisible())
        window->adjustSize();
    // The frame margins are known once the window was shown; before that,
    // the window's own size counts.
    const QRect frame = window->frameGeometry();
    const QSize margins = frame.size() - window->size();
    QSize frameSize = window->size() + margins.expandedTo(QSize(0, 0));
    if (frameSize.width() > available.width() || frameSize.height() > available.height()) {
        // The minimum size wins over the screen. With 1280 x 720 available, no margins and a
        // minimum of 1300 x 700, a 1400 x 800 window becomes 1300 x 720, and centred() then puts
        // its corner at the area's corner.
        const QSize fitted = (frameSize.boundedTo(available.size()) - margins.expandedTo(QSize(0, 0)))
                                 .expandedTo(window->minimumSize());
        window->resize(fitted);
        frameSize = window->size() + margins.expandedTo(QSize(0, 0));
    }
    const QRect target = centred(frameSize, owner ? owner->frameGeometry() : QRect(), available);
    window->move(target.topLeft());
}

void WindowPlacement::placeIfHidden(QWidget *window, QWidget *anchor)
{
    if (window && !isOnScreen(window->window()))
        place(window, anchor);
}
