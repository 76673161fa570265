/*
 * Push button that adds its own picture on top of the standard painting.
 */
#include "profiles/ui/jm46settingButton.h"

#include <QPainter>
#include <QPixmap>

jm46settingButton::jm46settingButton(QWidget *parent)
    : QPushButton(parent)
{
}

void jm46settingButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The rectangle is fixed and does not follow the button's size.
    painter.drawPixmap(QRect(42, 3, 33, 33), QPixmap(QStringLiteral(":/images/jm46_group10.png")));
}
