#pragma once

#include "inspector/ImageCropperLabel.h"

#include <QPixmap>
#include <QSize>
#include <QString>

class LanguageUtilities;

// Runs the cropping window for one picture and returns what the user
// chose: the crop, the whole picture, or an empty picture when cancelled.
class MyImageCropperDialog
{
public:
    static QPixmap getCroppedImage(LanguageUtilities *languageUtilities, const QString &filename, int windowWidth,
                                   int windowHeight, CropperShape shape, QSize cropperSize = QSize());
    static QPixmap getCroppedImage(LanguageUtilities *languageUtilities, const QPixmap &pixmap, int windowWidth,
                                   int windowHeight, CropperShape shape, QSize cropperSize = QSize());
};
