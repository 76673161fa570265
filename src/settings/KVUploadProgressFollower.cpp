/*
 * Turns the upload signals of one device into what an upload window shows and into an idle flag
 * for its form. follow() picks the device; its size report opens a transfer and sends
 * sigIdleChanged(false), progress reports move the bar, and success, refusal or error send
 * sigIdleChanged(true). The bar's own maximum and value are the sole record of the transfer, and
 * isUnfinished() reads them back.
 */
#include "settings/KVUploadProgressFollower.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/KVDevice.h"

#include <QLabel>
#include <QProgressBar>

KVUploadProgressFollower::KVUploadProgressFollower(QProgressBar *bar, QLabel *status, QObject *parent)
    : QObject(parent)
    , bar(bar)
    , status(status)
{
}

void KVUploadProgressFollower::follow(KVDevice *newDevice)
{
    // With no signal or slot named, this drops every connection from the old device, so following
    // the same device twice does not double its reports.
    if (device)
        disconnect(device, nullptr, this, nullptr);
    device = newDevice;
    if (!device)
        return;
    // The device reports from its own thread: automatic connections queue.
    connect(device, &KVDevice::sigExceededLogoSizeLimit, this, &KVUploadProgressFollower::exceededLogoSizeLimit);
    connect(device, &KVDevice::sigSetUploadProgressMaxSize, this, &KVUploadProgressFollower::setMaxProgressSize);
    connect(device, &KVDevice::sigUpdateLogoUploadProgress, this, &KVUploadProgressFollower::updateUploadProgress);
    connect(device, &KVDevice::sigLogoUploaded, this, &KVUploadProgressFollower::uploadFinished);
    connect(device, &KVDevice::sigLogoUploadError, this, &KVUploadProgressFollower::uploadError);
}

bool KVUploadProgressFollower::isUnfinished() const
{
    // A maximum of 0 never counts as unfinished; with a maximum of 40, a value of 39 does.
    return bar->maximum() > 0 && bar->value() != bar->maximum();
}

void KVUploadProgressFollower::reset()
{
    bar->setValue(0);
    bar->show();
    status->hide();
}

void KVUploadProgressFollower::showStatus(const QString &text)
{
    bar->hide();
    status->setText(text);
    status->show();
    emit sigIdleChanged(true);
}

void KVUploadProgressFollower::exceededLogoSizeLimit()
{
    showStatus(LanguageUtilities::instance()->getTranslation(QStringLiteral("FileSizeExceededLimitSize"),
                                                             QStringLiteral("文件大小已超过限制大小！")));
}

void KVUploadProgressFollower::setMaxProgressSize(int size)
{
    bar->setMaximum(size);
    bar->setValue(0);
    bar->show();
    status->hide();
    emit sigIdleChanged(false);
}

// With a maximum of 40, a report of 40 is dropped and the bar waits at its last value until
// uploadFinished() fills it.
void KVUploadProgressFollower::updateUploadProgress(int progress)
{
    // The bar reaches its end only when the device reports success.
    if (progress == bar->maximum())
        return;
    bar->setValue(progress);
}

void KVUploadProgressFollower::uploadFinished()
{
    // Filling the bar also makes isUnfinished() false, so closing the window afterwards cancels
    // nothing.
    bar->setValue(bar->maximum());
    emit sigIdleChanged(true);
}

void KVUploadProgressFollower::uploadError(QString errorString)
{
    showStatus(LanguageUtilities::instance()->getTranslation(QStringLiteral("FailedToUpload"),
                                                             QStringLiteral("上传失败"))
               + errorString);
}
