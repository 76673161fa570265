/*
 * Shows a QR-code pop-up above the button when the pointer enters and hides it when the pointer
 * leaves.
 */
#include "mainwindow/KVWeChatButton.h"

#include "mainwindow/KVWeChatQRCode.h"

KVWeChatButton::KVWeChatButton(QWidget *parent, QString backgroundImage, QString qrCodeImage, QString title)
    : QPushButton(parent)
{
    // The pop-up belongs to the widget three levels up: the main window once
    // the button sits in the support panel.
    QWidget *owner = this;
    // The walk stops early at a widget without a parent and sees the parents as they are at
    // construction.
    for (int level = 0; level < 3 && owner->parentWidget(); ++level)
        owner = owner->parentWidget();
    popup = new KVWeChatQRCode(backgroundImage, qrCodeImage, title, owner == this ? nullptr : owner);
    popup->setWindowFlags(popup->windowFlags() | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->hide();
    // A pop-up without a parent has no owner to delete it, so it follows the button's end.
    if (!popup->parentWidget())
        connect(this, &QObject::destroyed, popup, &QObject::deleteLater);
}

void KVWeChatButton::showImage()
{
    QWidget *holder = parentWidget();
    // Right edges line up: 0 + 226 + 24 - 120 puts the pop-up at x 130.
    const int x = (holder ? holder->x() : 0) + this->x() + width() - popup->width();
    const int y = (holder ? holder->y() : 0) + this->y() - popup->height() - 2;
    popup->move(x, y);
    popup->show();
    popup->raise();
}

void KVWeChatButton::hideImage()
{
    popup->hide();
}

void KVWeChatButton::enterEvent(QEnterEvent *event)
{
    showImage();
    QPushButton::enterEvent(event);
}

void KVWeChatButton::leaveEvent(QEvent *event)
{
    hideImage();
    QPushButton::leaveEvent(event);
}
