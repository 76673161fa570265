/*
 * Draws a cross over the ordinary push button: the base class paints first, so its look stays
 * beneath the two diagonal strokes.
 */
#include "mainwindow/CloseButton.h"

#include "mainwindow/WinTitle.h"

#include <QPainter>

CloseButton::CloseButton(QWidget *parent)
    : QPushButton(parent)
{
}

void CloseButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(WinTitle::symbolPen());
    painter.drawLine(3, 3, 17, 17);
    painter.drawLine(3, 17, 17, 3);
}
