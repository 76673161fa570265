#pragma once

#include <QPointer>
#include <QWidget>

class KVDevice;

// The window that uploads an animated picture to a mode model.
class KVGifDisplayUpdateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KVGifDisplayUpdateWindow(QWidget *parent = nullptr);

    void setCurrentDevice(KVDevice *device);
    KVDevice *getCurrentDevice() const;

signals:
    void sigUpdateGifDisplay();

private:
    QPointer<KVDevice> currentDevice;
};
