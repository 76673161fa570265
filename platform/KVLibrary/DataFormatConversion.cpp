#include "KVLibrary/DataFormatConversion.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QtEndian>

#include <cstring>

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

// Quarter turns of a rotation that QImage::transformed makes as exact pixel
// moves (90, 180 and 270 degrees); -1 for any other angle.
int quarterTurns(bool rotate, double angle)
{
    if (!rotate || angle == 0.0)
        return 0;
    if (angle == 90.0)
        return 1;
    if (angle == 180.0)
        return 2;
    if (angle == 270.0)
        return 3;
    return -1;
}

// The 8-bit RGB rows a JPEG is made of, of a 32-bit picture turned by
// `turns` quarter turns clockwise and flipped after, in one pass over the
// pixels instead of a turned copy first. The colour channels are taken as
// stored: a premultiplied picture comes out on black.
QImage turnedRgbRows(const QImage &image, int turns, bool mirrorHorizontal, bool mirrorVertical)
{
    const int width = image.width();
    const int height = image.height();
    const int outWidth = turns % 2 ? height : width;
    const int outHeight = turns % 2 ? width : height;
    // The source pixel of (x, y) is column ax * x + bx * y + cx and row
    // ay * x + by * y + cy; a flip walks the other way along its side.
    static const int kTurns[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    const int flipX = mirrorHorizontal ? -1 : 1;
    const int flipY = mirrorVertical ? -1 : 1;
    const int ax = kTurns[turns][0] * flipX;
    const int bx = kTurns[turns][1] * flipY;
    const int ay = kTurns[turns][2] * flipX;
    const int by = kTurns[turns][3] * flipY;
    // Walking backwards along a side starts at its far end.
    const int cx = ax < 0 || bx < 0 ? width - 1 : 0;
    const int cy = ay < 0 || by < 0 ? height - 1 : 0;

    QImage rows(outWidth, outHeight, QImage::Format_RGB888);
    if (rows.isNull())
        return rows;
    const uchar *bits = image.constBits();
    const qsizetype line = image.bytesPerLine();
    const qsizetype step = qsizetype(ax) * 4 + qsizetype(ay) * line;
    for (int y = 0; y < outHeight; ++y) {
        qsizetype at = qsizetype(cy + by * y) * line + qsizetype(cx + bx * y) * 4;
        uchar *out = rows.scanLine(y);
        for (int x = 0; x < outWidth; ++x, at += step) {
            QRgb pixel;
            std::memcpy(&pixel, bits + at, sizeof(pixel));
            *out++ = uchar(qRed(pixel));
            *out++ = uchar(qGreen(pixel));
            *out++ = uchar(qBlue(pixel));
        }
    }
    return rows;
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
    const QByteArray name = encoding.toLower();
    const int turns = quarterTurns(rotate, angle);
    QImage picture;
    if ((name == "jpg" || name == "jpeg") && turns >= 0
        && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            || image.format() == QImage::Format_ARGB32_Premultiplied)) {
        // JPEG has no alpha: flatten on black like the device background.
        // The colour channels of a premultiplied pixel are that pixel over
        // black.
        picture = turnedRgbRows(image.format() == QImage::Format_ARGB32
                                    ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                    : image,
                                turns, mirrorHorizontal, mirrorVertical);
        if (!image.hasAlphaChannel()) {
            picture.setDotsPerMeterX(image.dotsPerMeterX());
            picture.setDotsPerMeterY(image.dotsPerMeterY());
            for (const QString &key : image.textKeys())
                picture.setText(key, image.text(key));
        }
    } else {
        picture = transformed(image, rotate, angle, mirrorHorizontal, mirrorVertical);
        if (picture.hasAlphaChannel() && !keepsTransparency(encoding)) {
            QImage flat(picture.size(), QImage::Format_RGB32);
            flat.fill(Qt::black);
            QPainter(&flat).drawImage(0, 0, picture);
            picture = flat;
        }
    }
    if (picture.isNull())
        return {};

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
