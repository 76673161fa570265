/*
 * Draws two small glyphs in memory with QPainter, a white arrow and a cross in a given colour, and
 * hands them to the shared save helper as three PNG files.
 */
#include "DownloadIcons.h"

#include "ArtworkFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

// A downward arrow over a tray line: "download".
QImage downArrow()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage starts with uninitialised pixels, so the canvas is cleared before the
    // antialiased strokes blend into it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(16, 5), QPointF(16, 21));
    QPainterPath head;
    head.moveTo(9, 15);
    head.lineTo(16, 22);
    head.lineTo(23, 15);
    painter.drawPath(head);
    painter.drawLine(QPointF(7, 27), QPointF(25, 27));
    return image;
}

// A thin diagonal cross in the colour.
QImage cross(const QColor &colour)
{
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2, 2), QPointF(10, 10));
    painter.drawLine(QPointF(10, 2), QPointF(2, 10));
    return image;
}

using ArtworkFiles::save;

} // namespace

bool writeDownloadIcons(const QString &resourcesRoot)
{
    const QString images = resourcesRoot + "/images/";
    // The && chain stops at the first save that fails, and the later pictures are then not
    // written. The grey 150 is 96 in hexadecimal, hence 969696 in the file name.
    return save(images + "down.png", downArrow())
           && save(images + "cancel_close_delete_icon_969696.png", cross(QColor(150, 150, 150)))
           && save(images + "cancel_close_delete_icon_255255255.png", cross(Qt::white));
}
