/*
 * Shows the progress of a logo upload and lets the user cancel it by closing the window; the
 * upload itself is started elsewhere. The device must be set before the window is shown: showEvent
 * connects its signals, which then drive the bar, the status text and the close button. A bar at
 * its maximum marks success, and closeEvent uses this to decide whether to cancel. Unless the
 * software release flag is set, closing also drops the device, so it must be set again before the
 * next showing.
 */
#include "settings/KVUploadDialog.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

} // namespace

KVUploadDialog::KVUploadDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KVUploadDialog"));
    statusLabel = new QLabel(this);
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setText(text("Uploading", QStringLiteral("正在上传...")));
    progressBar = new QProgressBar(this);
    progressBar->setFixedHeight(32);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setMinimum(0);
    progressBar->setValue(0);
    closeButton = new QPushButton(text("Close", QStringLiteral("关闭")), this);
    closeButton->setFixedSize(64, 32);
    // Stays disabled while an upload runs; the close button of the window frame can still end it
    // early.
    closeButton->setEnabled(false);
    connect(closeButton, &QPushButton::clicked, this, &KVUploadDialog::close);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(statusLabel);
    layout->addWidget(progressBar);
    layout->addLayout(buttonRow);

    setWindowTitle(text("UploadProfile", QStringLiteral("配置上传")));
    setAttribute(Qt::WA_ShowModal);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setFixedSize(400, 120);
}

void KVUploadDialog::connectDevice(bool on)
{
    // There is no device yet on the first setCurrentDevice call, nor after a close that dropped
    // it.
    if (!device)
        return;
    if (on) {
        // The device reports from its own thread: automatic connections queue.
        const auto type = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
        // A window can get several show events; without the unique type each report would then be
        // handled more than once.
        connect(device, &KVDevice::sigExceededLogoSizeLimit, this, &KVUploadDialog::exceededLogoSizeLimit, type);
        connect(device, &KVDevice::sigSetUploadProgressMaxSize, this, &KVUploadDialog::setMaxProgressSize, type);
        connect(device, &KVDevice::sigUpdateLogoUploadProgress, this, &KVUploadDialog::updateUploadProgress, type);
        connect(device, &KVDevice::sigLogoUploaded, this, &KVUploadDialog::uploadFinished, type);
        connect(device, &KVDevice::sigLogoUploadError, this, &KVUploadDialog::uploadError, type);
    } else {
        disconnect(device, &KVDevice::sigExceededLogoSizeLimit, this, &KVUploadDialog::exceededLogoSizeLimit);
        disconnect(device, &KVDevice::sigSetUploadProgressMaxSize, this, &KVUploadDialog::setMaxProgressSize);
        disconnect(device, &KVDevice::sigUpdateLogoUploadProgress, this, &KVUploadDialog::updateUploadProgress);
        disconnect(device, &KVDevice::sigLogoUploaded, this, &KVUploadDialog::uploadFinished);
        disconnect(device, &KVDevice::sigLogoUploadError, this, &KVUploadDialog::uploadError);
    }
}

void KVUploadDialog::setCurrentDevice(KVDevice *newDevice)
{
    // Detaches from the former device before its pointer is lost. The new one is connected only at
    // the next show event.
    connectDevice(false);
    device = newDevice;
}

int KVUploadDialog::maxProgressSize() const
{
    return progressBar->maximum();
}

int KVUploadDialog::currentProgress() const
{
    return progressBar->value();
}

void KVUploadDialog::setSoftwareRelease(bool release)
{
    softwareRelease = release;
}

void KVUploadDialog::exceededLogoSizeLimit()
{
    statusLabel->setText(text("FileSizeExceededLimitSize", QStringLiteral("文件大小已超过限制大小！")));
    closeButton->setEnabled(true);
}

void KVUploadDialog::setMaxProgressSize(int size)
{
    progressBar->setValue(0);
    progressBar->setMaximum(size);
    statusLabel->setText(text("Uploading", QStringLiteral("正在上传...")));
    closeButton->setEnabled(false);
}

void KVUploadDialog::updateUploadProgress(int progress)
{
    // The bar reaches its end only when the device reports success.
    if (progress < progressBar->maximum())
        progressBar->setValue(progress);
}

void KVUploadDialog::uploadFinished()
{
    // Filled here because updateUploadProgress ignores a report equal to the maximum; closeEvent
    // then sees a finished upload and cancels nothing.
    progressBar->setValue(progressBar->maximum());
    statusLabel->setText(text("UploadSuccessful", QStringLiteral("上传成功")));
    closeButton->setEnabled(true);
    KVClock::singleShot(0, this, [this] { emit sigUploadFinihed(); });
}

void KVUploadDialog::uploadError(QString errorString)
{
    // The bar keeps its value, so closing after an error at partial progress still cancels on the
    // device.
    statusLabel->setText(text("FailedToUpload", QStringLiteral("上传失败")) + errorString);
    closeButton->setEnabled(true);
}

void KVUploadDialog::showEvent(QShowEvent *event)
{
    connectDevice(true);
    progressBar->setValue(0);
    statusLabel->setText(text("StartUpload", QStringLiteral("开始上传")));
    closeButton->setEnabled(false);
    QDialog::showEvent(event);
}

void KVUploadDialog::closeEvent(QCloseEvent *event)
{
    // With the release flag set, closing neither cancels the upload nor detaches from the device.
    if (!softwareRelease && device) {
        const int maximum = progressBar->maximum();
        // A bar short of its maximum counts as unfinished: 320 of 500 cancels, 500 of 500 does
        // not. QProgressBar starts with a maximum of 100, so closing before a first size is
        // reported cancels as well.
        if (maximum > 0 && progressBar->value() != maximum) {
            device->cancelUpload();
            if (Utilities::isSupportDisplayLogoAfterUpload(device->getCurrentDeviceUUID()))
                device->updateUploadLogoState(false, true);
        }
        connectDevice(false);
        device = nullptr;
    }
    QDialog::closeEvent(event);
}
