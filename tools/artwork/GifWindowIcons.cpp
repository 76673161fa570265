/*
 * Draws one folder picture and writes it as select_icon.png, reporting a failure both on stderr
 * and through the return value.
 */
#include "GifWindowIcons.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

// An open folder with three dots: "choose a file".
QImage folderIcon()
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(235, 235, 235), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath back;
    back.moveTo(2.5, 16.5);
    back.lineTo(2.5, 4.5);
    back.lineTo(7.5, 4.5);
    back.lineTo(9.5, 6.5);
    back.lineTo(15.5, 6.5);
    back.lineTo(15.5, 9.0);
    painter.drawPath(back);
    QPainterPath front;
    front.moveTo(2.5, 16.5);
    front.lineTo(5.0, 9.5);
    front.lineTo(18.0, 9.5);
    front.lineTo(15.5, 16.5);
    front.closeSubpath();
    // The translucent fill is set only after the back has been drawn, so the back stays a bare
    // outline.
    painter.setBrush(QColor(1, 234, 208, 90));
    painter.drawPath(front);
    return image;
}

} // namespace

bool writeGifWindowIcons(const QString &resourcesRoot)
{
    const QString path = resourcesRoot + "/images/select_icon.png";
    // QSaveFile does not create missing folders. A failure here is not checked, but it shows when
    // the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSaveFile file(path);
    // The picture is encoded in memory first and the target is replaced only by commit, so a
    // failure in an earlier step leaves an existing file as it was.
    if (!folderIcon().save(&buffer, "PNG") || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
