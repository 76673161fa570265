/*
 * Builds the cropping window around an ImageCropperLabel and turns the button pressed into a
 * result. The label does the cropping and signals its changes, on which the size read-out is
 * refreshed; the zoom buttons call the label directly. Original, Ok and Cancel each write the
 * caller's pixmap first and then close the window, which deletes it. Closing it by the title bar
 * writes nothing, so the pixmap keeps its earlier value.
 */
#include "inspector/ImageCropperDialogPrivate.h"

#include "KVCommon/src/language/LanguageUtilities.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// outputImage is kept as a reference, so the caller's pixmap must outlive the window. As closing
// deletes the dialog, it has to be created with new.
ImageCropperDialogPrivate::ImageCropperDialogPrivate(LanguageUtilities *languageUtilities, const QPixmap &imageIn,
                                                     QPixmap &outputImage, int windowWidth, int windowHeight,
                                                     CropperShape shape, QSize cropperSize)
    : QDialog(nullptr)
    , languageUtilities(languageUtilities)
    , inputImage(imageIn)
    , outputImage(outputImage)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setModal(true);
    // Without a language object the English default is shown, so a null languageUtilities is
    // allowed.
    const auto text = [languageUtilities](const char *key, const char *defaultText) {
        const QString fallback = QString::fromUtf8(defaultText);
        return languageUtilities ? languageUtilities->getTranslation(QString::fromLatin1(key), fallback, QString())
                                 : fallback;
    };
    setWindowTitle(text("ImageCropping", "Image cropping"));

    labelPreviewImage = new QLabel(this);
    labelPreviewImage->setObjectName(QStringLiteral("labelPreviewImage"));
    labelPreviewImage->setFixedHeight(24);
    labelPreviewImage->setAlignment(Qt::AlignCenter);

    imageLabel = new ImageCropperLabel(windowWidth, windowHeight, this);
    imageLabel->setObjectName(QStringLiteral("imageLabel"));
    connect(imageLabel, &ImageCropperLabel::croppedImageChanged, this, &ImageCropperDialogPrivate::updateSizeLabel);
    imageLabel->enableOpacity(true);
    imageLabel->setOpacity(0.6);
    imageLabel->setOutputShape(OUTPUT_RECT);
    // The shape goes in before the picture: setOriginalImage then computes the scale and places
    // the frame of that shape with it.
    imageLabel->setCropper(shape, cropperSize);
    imageLabel->setOriginalImage(imageIn);

    scrollArea = new QScrollArea(this);
    scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    scrollArea->setAlignment(Qt::AlignCenter);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // The label has a fixed size, so resizing by the scroll area does not stretch it; scroll bars
    // appear once zooming makes it larger than the view.
    scrollArea->setWidgetResizable(true);
    QFile styleFile(QStringLiteral(":/qss/QScrollArea.qss"));
    if (styleFile.open(QIODevice::ReadOnly))
        scrollArea->setStyleSheet(QString::fromUtf8(styleFile.readAll()));
    scrollArea->setWidget(imageLabel);

    btnEnlarge = new QPushButton(this);
    btnEnlarge->setObjectName(QStringLiteral("btnEnlarge"));
    btnEnlarge->setToolTip(text("Enlarge", "Enlarge"));
    btnEnlarge->setIcon(QIcon(QStringLiteral(":/images/enlarge.svg")));
    connect(btnEnlarge, &QPushButton::clicked, imageLabel, &ImageCropperLabel::enlargeTheImage);

    btnZoomOut = new QPushButton(this);
    btnZoomOut->setObjectName(QStringLiteral("btnZoomOut"));
    btnZoomOut->setToolTip(text("ZoomOut", "Zoom Out"));
    btnZoomOut->setIcon(QIcon(QStringLiteral(":/images/zoomOut.svg")));
    connect(btnZoomOut, &QPushButton::clicked, imageLabel, &ImageCropperLabel::zoomOutTheImage);

    btnOriginalImage = new QPushButton(text("OriginalImage", "Original image"), this);
    btnOriginalImage->setObjectName(QStringLiteral("btnOriginalImage"));
    btnOriginalImage->setToolTip(text("UseOriginalImage", "Use original image"));
    connect(btnOriginalImage, &QPushButton::clicked, this, [this] {
        // The constructor's parameter hides the member of the same name, so `this->` is needed to
        // reach the member in the lambda.
        this->outputImage = inputImage;
        close();
    });

    btnOk = new QPushButton(text("Ok", "Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(text("UseCroppedImages", "Use cropped images"));
    connect(btnOk, &QPushButton::clicked, this, [this] {
        this->outputImage = imageLabel->getCroppedImage();
        close();
    });

    btnCancel = new QPushButton(text("Cancel", "Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(text("DeselectImage", "Deselect image"));
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // A null pixmap stands for no picture, so Cancel also drops whatever the caller's pixmap
        // held before.
        this->outputImage = QPixmap();
        close();
    });

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(btnEnlarge);
    buttons->addWidget(btnZoomOut);
    buttons->addWidget(btnOriginalImage);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(labelPreviewImage);
    column->addWidget(scrollArea);
    column->addLayout(buttons);

    // Setting the picture emits no croppedImageChanged, so the first read-out is filled in here.
    updateSizeLabel();
}

void ImageCropperDialogPrivate::updateSizeLabel()
{
    // This makes a full copy of the crop on each change just to read its size, which is in pixels
    // of the working image, not of the screen.
    const QPixmap cropped = imageLabel->getCroppedImage();
    labelPreviewImage->setText(QStringLiteral("%1*%2").arg(cropped.width()).arg(cropped.height()));
}
