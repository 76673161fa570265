/*
 * Draws the ordinary push button and then an unfilled outline over it; QRect counts both corner
 * points in, so a 20-pixel button gets a 14-pixel rectangle.
 */
#include "mainwindow/ZoomButton.h"

#include "mainwindow/WinTitle.h"

#include <QPainter>

ZoomButton::ZoomButton(QWidget *parent)
    : QPushButton(parent)
{
}

void ZoomButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(WinTitle::symbolPen());
    painter.drawRect(QRect(QPoint(3, 3), QPoint(width() - 4, height() - 4)));
}
