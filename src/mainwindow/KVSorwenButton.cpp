/*
 * Creates the e-mail pop-up along with the button and ties it to hovering: entering places the
 * pop-up above the button and shows it, leaving starts its hide timer.
 */
#include "mainwindow/KVSorwenButton.h"

#include "mainwindow/KVSorwenWidget.h"

namespace {

// The widget three levels above the button: the main window once the
// button sits in the support panel.
QWidget *popupParent(QWidget *button)
{
    QWidget *widget = button;
    for (int level = 0; level < 3 && widget->parentWidget(); ++level)
        widget = widget->parentWidget();
    return widget == button ? nullptr : widget;
}

} // namespace

KVSorwenButton::KVSorwenButton(QWidget *parent)
    : QPushButton(parent)
{
    popup = new KVSorwenWidget(popupParent(this));
    popup->setWindowFlags(popup->windowFlags() | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->hide();
    // Without a parent no widget owns the pop-up, so the button's destruction has to delete it.
    if (!popup->parentWidget())
        connect(this, &QObject::destroyed, popup, &QObject::deleteLater);
}

void KVSorwenButton::enterEvent(QEnterEvent *event)
{
    QWidget *holder = parentWidget();
    // With the holder at x 200 and the button at x 20, 30 wide, the 150 wide pop-up gets x = 200 +
    // 20 + 30 - 150 = 100.
    const int x = (holder ? holder->x() : 0) + this->x() + width() - popup->width();
    const int y = (holder ? holder->y() : 0) + this->y() - popup->height() + 2;
    popup->move(x, y);
    popup->keepOpen();
    QPushButton::enterEvent(event);
}

void KVSorwenButton::leaveEvent(QEvent *event)
{
    popup->startHideTimer();
    QPushButton::leaveEvent(event);
}
