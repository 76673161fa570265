/*
 * Draws the ordinary push button first and then a dash over it at half height, 3 pixels in from
 * each side, with the pen that WinTitle supplies.
 */
#include "mainwindow/RestoreButton.h"

#include "mainwindow/WinTitle.h"

#include <QPainter>

RestoreButton::RestoreButton(QWidget *parent)
    : QPushButton(parent)
{
}

void RestoreButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(WinTitle::symbolPen());
    const int middle = height() / 2;
    painter.drawLine(3, middle, width() - 3, middle);
}
