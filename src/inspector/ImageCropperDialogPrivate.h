#pragma once

#include "inspector/ImageCropperLabel.h"

#include <QDialog>
#include <QPixmap>
#include <QSize>

class LanguageUtilities;
class QLabel;
class QPushButton;
class QScrollArea;

// The cropping window: the picture in a scroll area with its frame, a
// read-out of the crop's size, zoom buttons and three ways out. It writes
// its result into the caller's picture and deletes itself when closed.
class ImageCropperDialogPrivate : public QDialog
{
    Q_OBJECT
public:
    ImageCropperDialogPrivate(LanguageUtilities *languageUtilities, const QPixmap &imageIn, QPixmap &outputImage,
                              int windowWidth, int windowHeight, CropperShape shape, QSize cropperSize);

    ImageCropperLabel *cropperLabel() const { return imageLabel; }
    QLabel *sizeLabel() const { return labelPreviewImage; }
    QPushButton *enlargeButton() const { return btnEnlarge; }
    QPushButton *zoomOutButton() const { return btnZoomOut; }
    QPushButton *originalImageButton() const { return btnOriginalImage; }
    QPushButton *okButton() const { return btnOk; }
    QPushButton *cancelButton() const { return btnCancel; }

private:
    void updateSizeLabel();

    LanguageUtilities *languageUtilities;
    QPixmap inputImage;
    QPixmap &outputImage;
    ImageCropperLabel *imageLabel = nullptr;
    QLabel *labelPreviewImage = nullptr;
    QScrollArea *scrollArea = nullptr;
    QPushButton *btnEnlarge = nullptr;
    QPushButton *btnZoomOut = nullptr;
    QPushButton *btnOriginalImage = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
