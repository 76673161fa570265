/*
 * Lets the user pick a GIF, decodes it, caps its frame count and queues the result as an image
 * record for the current device. The shared upload form handles the path field, the check before
 * an upload and the notices of showing and closing. The device has to be set before each showing,
 * because the form receives it in the show event and closing the window forgets it.
 */
#include "canvas/KVGifDisplayUpdateWindow.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/DataFormatConversion.h"
#include "KVLibrary/ImageStruct.h"
#include "KVLibrary/KVDevice.h"
#include "settings/KVUploadWindowForm.h"
#include "KVLibrary/KVGIFTool.h"

#include <QCloseEvent>
#include <QDebug>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The most frames handed to the conversion; a GIF with exactly this many passes without a notice.
const int kMaxFrames = 30;

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

} // namespace

KVGifDisplayUpdateWindow::KVGifDisplayUpdateWindow(QWidget *parent)
    : QWidget(parent)
{
    auto *locationRow = KVUploadWindowForm::row(false);
    locationRow->addWidget(KVUploadWindowForm::rowLabel(text("GifLocation_", QStringLiteral("动图位置：")), this));
    auto *location = new QLabel(text("DefaultLocation", QStringLiteral("默认位置")), this);
    location->setFixedHeight(30);
    location->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    locationRow->addWidget(location);

    form = new KVUploadWindowForm(this,
                                  {text("GifPathPlaceholderText", QStringLiteral("请输入需要更新的动图路径")),
                                   text("SelectGif", QStringLiteral("选择动图")), QStringLiteral("selectGifButton"),
                                   text("UpdateGif", QStringLiteral("更新动图")), QString()},
                                  locationRow);
    connect(form->selectButton, &QPushButton::clicked, this, &KVGifDisplayUpdateWindow::selectGif);
    connect(form->uploadButton, &QPushButton::clicked, this, &KVGifDisplayUpdateWindow::startUpload);

    // A window of its own; a parent given still owns it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Qt applies modality when a window is shown, so this has to be set while it is still hidden.
    setAttribute(Qt::WA_ShowModal);
    setWindowTitle(text("EditGif", QStringLiteral("编辑动图")));
    setFixedSize(480, 160);
    hide();
}

// Ownership stays with the caller. The pointer is a QPointer, so it turns null by itself if the
// device is deleted while the window is open.
void KVGifDisplayUpdateWindow::setCurrentDevice(KVDevice *device)
{
    currentDevice = device;
}

KVDevice *KVGifDisplayUpdateWindow::getCurrentDevice() const
{
    return currentDevice;
}

void KVGifDisplayUpdateWindow::selectGif()
{
    form->choosePath(text("SelectGif", QStringLiteral("选择动图")),
                     QStringLiteral("%1 ( *.gif )").arg(text("Image", QStringLiteral("图像"))));
}

void KVGifDisplayUpdateWindow::startUpload()
{
    // The device may be null here, so the form gets it together with the prompt and decides
    // whether the upload goes on.
    if (!form->readyToUpload(currentDevice,
                             text("EnterGifPathToolTips", QStringLiteral("请输入需要更新的动图路径"))))
        return;

    const QString path = form->pathEdit->text();
    // Decoded within this call, unlike the label that decodes on a worker thread, so the window
    // does not respond until the frames are there.
    const GifInfo info = KVGIFTool::decodeGifInRealTime(path, false);
    if (info.frames.isEmpty()) {
        qWarning().noquote() << "Not uploaded, the file holds no GIF frames:" << path;
        return;
    }
    int frameCount = info.frames.size();
    // With 45 frames the count becomes 30, the notice names 30, and the upload goes on once it is
    // closed; OK is its one button, so it offers no way to cancel.
    if (frameCount > kMaxFrames) {
        frameCount = kMaxFrames;
        CustomMessageBox::showInformation(LanguageUtilities::instance(), nullptr, text("Tips", QStringLiteral("提示")),
                                          text("GifFrameNumberToolTips",
                                               QStringLiteral("动图帧数大于%1帧，可能无法达到预期的显示效果"))
                                              .arg(kMaxFrames),
                                          QMessageBox::Ok, QMessageBox::NoButton);
    }

    ImageStruct record;
    record.type = 4;
    record.flag = false;
    record.location = 1;
    // The frame list is passed whole; the cap reaches the conversion through frameCount alone.
    record.imageData =
        DataFormatConversion::gifToBin(info.frames, frameCount, QImage::Format_RGB16, false, true, 90.0, false, false);
    record.rect = QRect();
    KVUploadWindowForm::queueUpload(currentDevice, record);
}

void KVGifDisplayUpdateWindow::closeEvent(QCloseEvent *event)
{
    // The form must be told before the pointer is cleared, or it would get null instead of the
    // device that was being served.
    form->windowClosed(currentDevice);
    currentDevice = nullptr;
    QWidget::closeEvent(event);
}

void KVGifDisplayUpdateWindow::showEvent(QShowEvent *event)
{
    form->windowShown(currentDevice);
    QWidget::showEvent(event);
}
