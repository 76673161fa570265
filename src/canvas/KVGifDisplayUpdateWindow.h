#pragma once

#include <QPointer>
#include <QWidget>

class KVDevice;
class KVUploadWindowForm;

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
    QPointer<KVDevice> currentDevice;
    KVUploadWindowForm *form = nullptr;
};
