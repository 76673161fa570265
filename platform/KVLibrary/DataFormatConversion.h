#pragma once

#include <QByteArray>
#include <QImage>

// Turns composed key images into the image files the devices show.
class DataFormatConversion
{
public:
    // Encodes `image` in `format` ("JPG") at `quality` (0-100, -1 for the
    // encoder's default). With `rotate` the picture is first turned by
    // `angle` degrees; `mirrorHorizontal` and `mirrorVertical` flip it after.
    static QByteArray QImageToQByteArray(const QImage &image, const QByteArray &format, int quality,
                                         bool rotate, double angle,
                                         bool mirrorHorizontal, bool mirrorVertical);
};
