#include "DataFormatConversion.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

QByteArray DataFormatConversion::QImageToQByteArray(const QImage &image, const QByteArray &format, int quality,
                                                    bool rotate, double angle,
                                                    bool mirrorHorizontal, bool mirrorVertical)
{
    if (image.isNull())
        return {};
    QImage picture = image;
    if (rotate && angle != 0.0)
        picture = picture.transformed(QTransform().rotate(angle), Qt::SmoothTransformation);
    if (mirrorHorizontal || mirrorVertical)
        picture = picture.mirrored(mirrorHorizontal, mirrorVertical);
    // JPEG has no alpha: flatten on black like the device background.
    if (picture.hasAlphaChannel()) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter(&flat).drawImage(0, 0, picture);
        picture = flat;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.isEmpty() ? QByteArray("JPG") : format);
    writer.setQuality(quality < -1 ? -1 : qMin(quality, 100));
    if (!writer.write(picture))
        return {};
    return bytes;
}
