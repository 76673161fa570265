// Key pictures compiled into the program (src/resources/images):
//   defaultActionImage.png   picture of an action without any, solid magenta, 256 x 256
//   568.png                  alert overlay, 256 x 256
//   OK385.png                OK overlay, 256 x 256
// and the question mark of an unavailable plugin (256 x 256), which the program
// keeps as Base64 text in src/keys/KVKeyPictureComposer.cpp: written as
// pluginRemoved.base64 into the folder given for it.
#include "KeyOverlays.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

const int kSide = 256;

QImage transparentCanvas()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A question mark of strokes, so that it does not depend on the fonts installed.
QImage questionMark()
{
    QImage image = transparentCanvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath hook;
    hook.arcMoveTo(QRectF(78, 44, 100, 92), 160);
    hook.arcTo(QRectF(78, 44, 100, 92), 160, -230);
    hook.quadTo(QPointF(128, 140), QPointF(128, 162));
    painter.drawPath(hook);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(128, 208), 16, 16);
    return image;
}

// An amber warning sign with an exclamation mark, over a dimmed key.
QImage alertOverlay()
{
    QImage image = transparentCanvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 110));
    QPainterPath triangle;
    triangle.moveTo(128, 46);
    triangle.lineTo(218, 204);
    triangle.lineTo(38, 204);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(255, 255, 255), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 176, 0));
    painter.drawPath(triangle);
    painter.setPen(QPen(QColor(32, 32, 32), 18, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(128, 100), QPointF(128, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(32, 32, 32));
    painter.drawEllipse(QPointF(128, 180), 10, 10);
    return image;
}

// A green disc with a white tick, over a dimmed key.
QImage okOverlay()
{
    QImage image = transparentCanvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 110));
    painter.setPen(QPen(Qt::white, 8));
    painter.setBrush(QColor(30, 170, 80));
    painter.drawEllipse(QPointF(128, 128), 84, 84);
    painter.setPen(QPen(Qt::white, 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(88, 132);
    tick.lineTo(116, 160);
    tick.lineTo(170, 100);
    painter.drawPath(tick);
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

bool writeKeyOverlays(const QString &folder, const QString &textFolder)
{
    QImage magenta(kSide, kSide, QImage::Format_RGB32);
    magenta.fill(QColor(0xFF, 0x00, 0xFF));
    const QByteArray placeholder = png(questionMark());
    return write(folder + "/defaultActionImage.png", png(magenta)) && write(folder + "/568.png", png(alertOverlay()))
           && write(folder + "/OK385.png", png(okOverlay()))
           && write(textFolder + "/pluginRemoved.base64", placeholder.toBase64() + "\n");
}
