/*
 * Push button with an image painted over the standard look.
 */
#include "profiles/ui/jm46spaceButton.h"

#include <QPainter>
#include <QPixmap>

jm46spaceButton::jm46spaceButton(QWidget *parent)
    : QPushButton(parent)
{
}

void jm46spaceButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The image is scaled to 37 by 32, whatever its own proportions.
    painter.drawPixmap(QRect(40, 3, 37, 32), QPixmap(QStringLiteral(":/images/jm46_group26.png")));
}
