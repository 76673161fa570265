/*
 * Lets the user crop a picture in a window and hands back the result. The overload for a file only
 * loads it and passes the pixmap on to the other, which runs the window. A picture that is missing
 * or null is reported to the user and gives a null pixmap, so callers have one value to test.
 */
#include "inspector/MyImageCropperDialog.h"

#include "inspector/ImageCropperDialogPrivate.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "keys/KVKeyInteraction.h"

#include <QPointer>

namespace {

void showLoadFailure(LanguageUtilities *languageUtilities)
{
    // Without a translator the default English text is used as it stands.
    const auto text = [languageUtilities](const char *key, const char *defaultText) {
        const QString fallback = QString::fromUtf8(defaultText);
        return languageUtilities ? languageUtilities->getTranslation(QString::fromLatin1(key), fallback, QString())
                                 : fallback;
    };
    CustomMessageBox::showCritical(languageUtilities, nullptr, text("Error", "Error"),
                                   text("FailedToLoadPicture", "The picture failed to load!"),
                                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
}

} // namespace

QPixmap MyImageCropperDialog::getCroppedImage(LanguageUtilities *languageUtilities, const QString &filename,
                                              int windowWidth, int windowHeight, CropperShape shape,
                                              QSize cropperSize)
{
    QPixmap input;
    if (!input.load(filename)) {
        showLoadFailure(languageUtilities);
        return QPixmap();
    }
    return getCroppedImage(languageUtilities, input, windowWidth, windowHeight, shape, cropperSize);
}

QPixmap MyImageCropperDialog::getCroppedImage(LanguageUtilities *languageUtilities, const QPixmap &pixmap,
                                              int windowWidth, int windowHeight, CropperShape shape,
                                              QSize cropperSize)
{
    if (pixmap.isNull()) {
        showLoadFailure(languageUtilities);
        return QPixmap();
    }
    // Declared before the window and returned after the window is gone; it stays null if nothing
    // is put into it.
    QPixmap output;
    // QPointer turns null when the window deletes itself, which the check after the run relies on.
    QPointer<ImageCropperDialogPrivate> dialog = new ImageCropperDialogPrivate(
        languageUtilities, pixmap, output, windowWidth, windowHeight, shape, cropperSize);
    KVKeyInteraction::runDialog(dialog);
    // The window deletes itself when closed; one left open (a runner that did not close it) goes too.
    if (dialog) {
        // Cutting the signals first keeps the deletion from calling any connected slot.
        dialog->disconnect();
        delete dialog.data();
    }
    return output;
}
