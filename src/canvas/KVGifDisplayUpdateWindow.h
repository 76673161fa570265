#pragma once

#include <QPointer>
#include <QWidget>

class KVDevice;
class QLabel;
class QLineEdit;
class QProgressBar;
class KVUploadProgressFollower;
class QPushButton;

// The window that uploads an animated picture (GIF) to a device that plays
// it in its GIF mode, and follows the transfer the device reports.
class KVGifDisplayUpdateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KVGifDisplayUpdateWindow(QWidget *parent = nullptr);

    void setCurrentDevice(KVDevice *device);
    KVDevice *getCurrentDevice() const;

signals:
    void sigUpdateGifDisplay(int page, QString newGifDisplay);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void selectGif();
    void startUpload();

private:
    void setIdle(bool idle);

    QPointer<KVDevice> currentDevice;
    bool connected = false;
    QLineEdit *pathEdit = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr;
    KVUploadProgressFollower *progress = nullptr;
    QPushButton *uploadButton = nullptr;
};
