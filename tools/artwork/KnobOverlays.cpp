/*
 * Paints five overlay pictures and writes them as PNG files: a pressed knob, a knob turning either
 * way, and a red slash on a clear and on a dark ground. The drawing functions start from canvas
 * and return an image, which writePng stores. The two turns share one drawing, mirrored for the
 * second.
 */
#include "KnobOverlays.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtMath>

#include <cmath>
#include <cstdio>

namespace {

const QColor kStroke(255, 255, 255, 225);
const QColor kSlash(220, 40, 40);

QImage canvas(int side, const QColor &fill = Qt::transparent)
{
    QImage image(side, side, QImage::Format_ARGB32);
    // QImage does not initialise its pixels, so even a transparent canvas must be filled.
    image.fill(fill);
    return image;
}

// A knob being pressed: a ring round a dot.
QImage pressed()
{
    QImage image = canvas(48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kStroke, 4.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(24, 24), 17.5, 17.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kStroke);
    painter.drawEllipse(QPointF(24, 24), 6.5, 6.5);
    return image;
}

// A knob turning: an arc over the top ending in an arrowhead, clockwise
// unless mirrored.
QImage turning(bool clockwise)
{
    QImage image = canvas(48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!clockwise) {
        // These two steps map x to 48 - x, so 41.5 lands on 6.5. They must precede the drawing, as
        // they affect only what is painted afterwards.
        painter.translate(48, 0);
        painter.scale(-1, 1);
    }
    const QRectF ring(6.5, 6.5, 35, 35);
    QPainterPath arc;
    arc.arcMoveTo(ring, 200);
    // Qt counts angles anticlockwise from three o'clock, so a sweep of -205 from 200 runs
    // clockwise over the top and ends at -5.
    arc.arcTo(ring, 200, -205);
    painter.setPen(QPen(kStroke, 4.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arc);

    // The arrowhead at the arc's end, pointing down along the turn.
    const qreal end = qDegreesToRadians(-5.0);
    // The sine is subtracted because y grows downwards: the arc ends near 41.4, 25.5, slightly
    // below the centre's height.
    const QPointF tail(24 + 17.5 * std::cos(end), 24 - 17.5 * std::sin(end));
    QPainterPath head;
    head.moveTo(tail + QPointF(0, 8));
    head.lineTo(tail + QPointF(-6, -1.5));
    head.lineTo(tail + QPointF(6, -1.5));
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kStroke);
    painter.drawPath(head);
    return image;
}

// A red slash from the lower left to the upper right.
QImage slashed(const QColor &fill)
{
    QImage image = canvas(72, fill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSlash, 4.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(9, 65), QPointF(65, 5));
    return image;
}

bool writePng(const QString &path, const QImage &image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSaveFile file(path);
    // The file is replaced only by commit, after encoding and writing have succeeded.
    if (!image.save(&buffer, "PNG") || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

bool writeKnobOverlays(const QString &resourcesRoot)
{
    const QString folder = resourcesRoot + "/images/";
    // A failed write skips the pictures after it.
    return writePng(folder + "knob_press2.png", pressed()) && writePng(folder + "knob_dextro2.png", turning(true))
           && writePng(folder + "knob_levo2.png", turning(false))
           && writePng(folder + "Wb8_btn_media_off.png", slashed(Qt::transparent))
           && writePng(folder + "Wb8_micUnmuteDefaultAction-off.png", slashed(QColor(16, 16, 16)));
}
