#pragma once

#include <QPointer>
#include <QWidget>

class KVDevice;

// The window that uploads a screensaver picture to a device.
class KVScreensaverUpdateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KVScreensaverUpdateWindow(QWidget *parent = nullptr);

    void setCurrentDevice(KVDevice *device);
    KVDevice *getCurrentDevice() const;

signals:
    void sigUpdateScreensaver();

private:
    QPointer<KVDevice> currentDevice;
};
