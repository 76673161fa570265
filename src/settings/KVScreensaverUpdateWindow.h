#pragma once

#include <QPointer>
#include <QWidget>

class KVDevice;
class QComboBox;
class KVUploadWindowForm;

// The window in which the user picks a picture, chooses one of the device's
// three screensaver positions and uploads it, following the transfer the
// device reports. Each show resets the form; each close cancels an
// unfinished upload and forgets the device.
class KVScreensaverUpdateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KVScreensaverUpdateWindow(QWidget *parent = nullptr);

    // Stores the device; the next show connects its reports.
    void setCurrentDevice(KVDevice *device);
    KVDevice *getCurrentDevice() const;

    // The screensaver size of a model; empty for a model without screensavers.
    static QSize screensaverSize(const QString &model);

signals:
    void sigUpdateScreensaver(int page, QString newScreensaver);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void selectScreensaver();
    void startUpload();

private:
    QPointer<KVDevice> currentDevice;
    KVUploadWindowForm *form = nullptr;
    QComboBox *positionBox = nullptr;
};
