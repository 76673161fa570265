#include "KVLibrary/DataFormatConversion.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QtEndian>

namespace {

QImage transformed(const QImage &image, bool rotate, double angle, bool mirrorHorizontal, bool mirrorVertical)
{
    QImage picture = image;
    if (rotate && angle != 0.0)
        picture = picture.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
    if (mirrorHorizontal || mirrorVertical)
        picture = picture.mirrored(mirrorHorizontal, mirrorVertical);
    return picture;
}

bool keepsTransparency(const QByteArray &format)
{
    const QByteArray name = format.toLower();
    return name != "jpg" && name != "jpeg" && name != "bmp";
}

// Rows of `image` converted to `format`, without the line padding.
QByteArray pixels(const QImage &image, QImage::Format format)
{
    if (image.isNull() || format == QImage::Format_Invalid)
        return {};
    const QImage converted = image.convertToFormat(format);
    const qsizetype rowBytes = (qsizetype(converted.width()) * converted.depth() + 7) / 8;
    QByteArray bytes;
    bytes.reserve(rowBytes * converted.height());
    for (int y = 0; y < converted.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(converted.constScanLine(y)), rowBytes);
    return bytes;
}

} // namespace

QByteArray DataFormatConversion::QImageToQByteArray(const QImage &image, const QByteArray &format, int quality,
                                                    bool rotate, double angle,
                                                    bool mirrorHorizontal, bool mirrorVertical)
{
    if (image.isNull())
        return {};
    const QByteArray encoding = format.isEmpty() ? QByteArray("JPG") : format;
    QImage picture = transformed(image, rotate, angle, mirrorHorizontal, mirrorVertical);
    // JPEG has no alpha: flatten on black like the device background.
    if (picture.hasAlphaChannel() && !keepsTransparency(encoding)) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter(&flat).drawImage(0, 0, picture);
        picture = flat;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, encoding);
    writer.setQuality(quality < -1 ? -1 : qMin(quality, 100));
    if (!writer.write(picture))
        return {};
    return bytes;
}

QByteArray DataFormatConversion::QPixmapToQByteArrayUseQBuffer(const QPixmap &pixmap, const QByteArray &format,
                                                               int quality, bool rotate, double angle)
{
    return QImageToQByteArray(pixmap.toImage(), format, quality, rotate, angle, false, false);
}

QByteArray DataFormatConversion::imageToBin(const QString &path, QImage::Format format, bool rotate, double angle,
                                            bool mirrorHorizontal, bool mirrorVertical)
{
    const QImage image(path);
    if (image.isNull())
        return {};
    return pixels(transformed(image, rotate, angle, mirrorHorizontal, mirrorVertical), format);
}

QByteArray DataFormatConversion::gifToBin(const QList<QImage> &frames, int &count, QImage::Format format,
                                          bool withFrameSizes, bool rotate, double angle, bool mirrorHorizontal,
                                          bool mirrorVertical)
{
    const int wanted = count < 0 ? 0 : int(qMin<qsizetype>(count, frames.size()));
    QByteArray bytes;
    int written = 0;
    for (int i = 0; i < wanted; ++i) {
        const QByteArray frame = pixels(transformed(frames.at(i), rotate, angle, mirrorHorizontal, mirrorVertical),
                                        format);
        if (frame.isEmpty())
            continue;
        if (withFrameSizes) {
            const quint32 size = qToLittleEndian(quint32(frame.size()));
            bytes.append(reinterpret_cast<const char *>(&size), sizeof(size));
        }
        bytes.append(frame);
        ++written;
    }
    count = written;
    return bytes;
}
