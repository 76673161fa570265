#include "settings/KVScreensaverUpdateWindow.h"

#include "KVLibrary/KVDevice.h"

KVScreensaverUpdateWindow::KVScreensaverUpdateWindow(QWidget *parent)
    : QWidget(parent)
{
}

void KVScreensaverUpdateWindow::setCurrentDevice(KVDevice *device)
{
    currentDevice = device;
}

KVDevice *KVScreensaverUpdateWindow::getCurrentDevice() const
{
    return currentDevice;
}
