#include "settings/KVUploadDialog.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/KVDevice.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

KVUploadDialog::KVUploadDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KVUploadDialog"));
    setModal(true);
    textLabel = new QLabel(this);
    textLabel->setText(LanguageUtilities::instance()->getTranslation(QStringLiteral("Uploading"),
                                                                     QStringLiteral("正在上传...")));
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textLabel);
    layout->addWidget(progressBar);
}

void KVUploadDialog::setCurrentDevice(KVDevice *newDevice)
{
    if (device)
        disconnect(device, nullptr, this, nullptr);
    device = newDevice;
    if (!device)
        return;
    // The device reports from its write thread.
    connect(device, &KVDevice::sigUpdateLogoUploadProgress, this, &KVUploadDialog::updateUploadProgress,
            Qt::QueuedConnection);
}

void KVUploadDialog::setMaxProgressSize(int size)
{
    progressBar->setRange(0, qMax(0, size));
    progressBar->setValue(0);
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

void KVUploadDialog::updateUploadProgress(int progress)
{
    progressBar->setValue(qBound(0, progress, progressBar->maximum()));
    if (progressBar->maximum() > 0 && progress >= progressBar->maximum())
        hide();
}
