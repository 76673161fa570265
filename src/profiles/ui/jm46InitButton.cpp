/*
 * Push button that draws a fixed image over its normal look.
 */
#include "profiles/ui/jm46InitButton.h"

#include <QPainter>
#include <QPixmap>

jm46InitButton::jm46InitButton(QWidget *parent)
    : QPushButton(parent)
{
}

void jm46InitButton::paintEvent(QPaintEvent *event)
{
    // The base class paints first; called later, it would cover the image.
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(42, 3, 33, 33), QPixmap(QStringLiteral(":/images/jm46_group27.png")));
}
