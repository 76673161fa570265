/*
 * Reads the picture from its path on each paint and stretches it without keeping proportions; an
 * unreadable file leaves only QLabel's own drawing.
 */
#include "canvas/KVFunctionButton.h"

#include <QImage>
#include <QPainter>

KVFunctionButton::KVFunctionButton(const QString &picturePath, QWidget *parent)
    : QLabel(parent)
    , picturePath(picturePath)
{
}

void KVFunctionButton::paintEvent(QPaintEvent *event)
{
    const QImage image(picturePath);
    if (!image.isNull()) {
        // Scoped to this block, so it ends before QLabel paints the same widget.
        QPainter painter(this);
        painter.drawImage(QRect(0, 0, width(), height()), image, QRect(0, 0, image.width(), image.height()));
    }
    QLabel::paintEvent(event);
}
