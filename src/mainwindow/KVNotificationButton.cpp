/*
 * Paints a bell and, over it, a badge layer prepared in advance. A state change builds the layer
 * and asks for a repaint; painting then only copies it, and skips it while no state has been set
 * yet.
 */
#include "mainwindow/KVNotificationButton.h"

#include <QPainter>

KVNotificationButton::KVNotificationButton(QWidget *parent)
    : QPushButton(parent)
{
    setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px; } QPushButton:hover { background-color: rgb(122, 122, 122); }"));
}

void KVNotificationButton::updateNotificationButtonState(bool flag)
{
    haveNotification = flag;
    QPixmap layer(size());
    // A new pixmap has undefined content, so it is cleared even when no dot follows.
    layer.fill(Qt::transparent);
    if (flag) {
        // The dot's lower right corner: at 40 by 40 both are 10, and the dot covers the 6 by 6
        // pixels from (5, 5) to (10, 10).
        const int w = width() / 4;
        const int h = height() / 4;
        QPainter painter(&layer);
        const QColor blue(0, 120, 255);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blue);
        // The rectangle from (w - 5, h - 5) to (w, h), both corners included.
        painter.drawEllipse(QRect(QPoint(w - 5, h - 5), QPoint(w, h)));
    }
    badgeLayer = layer;
    update();
}

void KVNotificationButton::enterEvent(QEnterEvent *event)
{
    hover = true;
    update();
    QPushButton::enterEvent(event);
}

void KVNotificationButton::leaveEvent(QEvent *event)
{
    hover = false;
    update();
    QPushButton::leaveEvent(event);
}

void KVNotificationButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(QRect(0, 1, 20, 25), QPixmap(QStringLiteral(":/images/PIC583.png")));
    if (!badgeLayer.isNull())
        painter.drawPixmap(0, 0, badgeLayer);
}
