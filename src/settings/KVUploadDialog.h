#pragma once

#include "KVLibrary/KVDevice.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

// The progress of an upload to a device (key settings, boot logo): a bar
// that follows the device's progress reports up to the maximum it is given.
class KVUploadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KVUploadDialog(QWidget *parent = nullptr);

    // Follows this device's progress reports from now on.
    void setCurrentDevice(KVDevice *device);
    KVDevice *getCurrentDevice() const { return device; }
    void setMaxProgressSize(int size);
    int maxProgressSize() const;
    int currentProgress() const;
    void setSoftwareRelease(bool release);
    bool isSoftwareRelease() const { return softwareRelease; }

public slots:
    void updateUploadProgress(int progress);

private:
    QPointer<KVDevice> device;
    QProgressBar *progressBar = nullptr;
    QLabel *textLabel = nullptr;
    bool softwareRelease = false;
};
