#include "canvas/KVGifDisplayUpdateWindow.h"

#include "KVLibrary/KVDevice.h"

KVGifDisplayUpdateWindow::KVGifDisplayUpdateWindow(QWidget *parent)
    : QWidget(parent)
{
}

void KVGifDisplayUpdateWindow::setCurrentDevice(KVDevice *device)
{
    currentDevice = device;
}

KVDevice *KVGifDisplayUpdateWindow::getCurrentDevice() const
{
    return currentDevice;
}
