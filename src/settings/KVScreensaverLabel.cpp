#include "settings/KVScreensaverLabel.h"

#include <QMouseEvent>

KVScreensaverLabel::KVScreensaverLabel(QWidget *parent, bool clickable)
    : QLabel(parent)
    , clickable(clickable)
{
    setWordWrap(true);
}

void KVScreensaverLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
