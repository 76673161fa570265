#pragma once

#include "KVLibrary/KVDevice.h"

#include <QDialog>
#include <QPointer>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;

// Follows one upload to a device (key settings, boot logo): a status line, a
// progress bar and a Close button fed by the device's five upload signals.
// It starts nothing itself; closing it before the upload ended cancels it.
class KVUploadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KVUploadDialog(QWidget *parent = nullptr);

    // Drops the previous device's connections; the next show connects this one.
    void setCurrentDevice(KVDevice *device);
    KVDevice *getCurrentDevice() const { return device; }
    int maxProgressSize() const;
    int currentProgress() const;
    // Set while the application shuts down: closing then only hides.
    void setSoftwareRelease(bool release);
    bool isSoftwareRelease() const { return softwareRelease; }

public slots:
    void exceededLogoSizeLimit();
    void setMaxProgressSize(int size);
    void updateUploadProgress(int progress);
    void uploadFinished();
    void uploadError(QString errorString);

signals:
    void sigUploadFinihed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void connectDevice(bool on);

    QPointer<KVDevice> device;
    bool softwareRelease = false;
    QLabel *statusLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *closeButton = nullptr;
};
