#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

class QPixmap;

// Turns composed key images into the image files the devices show.
class DataFormatConversion
{
public:
    // Encodes `image` in `format` ("JPG", "png") at `quality` (0-100, -1 for
    // the encoder's default). With `rotate` the picture is first turned by
    // `angle` degrees; `mirrorHorizontal` and `mirrorVertical` flip it after.
    // Formats without transparency get the picture flattened on black.
    static QByteArray QImageToQByteArray(const QImage &image, const QByteArray &format, int quality,
                                         bool rotate, double angle,
                                         bool mirrorHorizontal, bool mirrorVertical);
    // The same for a pixmap, without flips.
    static QByteArray QPixmapToQByteArrayUseQBuffer(const QPixmap &pixmap, const QByteArray &format, int quality,
                                                    bool rotate, double angle);
    // Reads the picture file at `path` and returns its pixels in `format`,
    // row after row without padding, after the rotation and flips; empty when
    // the file does not load.
    static QByteArray imageToBin(const QString &path, QImage::Format format, bool rotate, double angle,
                                 bool mirrorHorizontal, bool mirrorVertical);
    // The pixels (as imageToBin) of the first `count` frames one after the
    // other; with `withFrameSizes` each frame is preceded by its byte count
    // (32-bit little-endian). `count` is set to the number of frames written.
    static QByteArray gifToBin(const QList<QImage> &frames, int &count, QImage::Format format, bool withFrameSizes,
                               bool rotate, double angle, bool mirrorHorizontal, bool mirrorVertical);
};
