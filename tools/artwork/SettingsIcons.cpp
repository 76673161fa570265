/*
 * Paints two 16 x 16 status marks, a tick on green and a cross on red, and saves both; the second
 * is skipped if saving the first returns false.
 */
#include "SettingsIcons.h"

#include "ArtworkFiles.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A filled disc with a white tick (well formed) or a white cross.
QImage checkIcon(bool ok)
{
    QImage image = ArtworkFiles::blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ok ? QColor(46, 174, 96) : QColor(214, 64, 64));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath also fills an open path, so the disc's brush is dropped before the tick is drawn.
    painter.setBrush(Qt::NoBrush);
    if (ok) {
        QPainterPath tick;
        tick.moveTo(4.5, 8.2);
        tick.lineTo(7.0, 10.7);
        tick.lineTo(11.5, 5.5);
        painter.drawPath(tick);
    } else {
        // The two strokes cross at (8, 8), the centre of the disc.
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    return image;
}

} // namespace

bool writeSettingsIcons(const QString &resourcesRoot)
{
    return ArtworkFiles::save(resourcesRoot + "/images/check_ok_icon.png", checkIcon(true))
        && ArtworkFiles::save(resourcesRoot + "/images/check_error_icon.png", checkIcon(false));
}
