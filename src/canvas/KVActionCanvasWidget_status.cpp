#include "canvas/KVActionCanvasWidget.h"

// Transient levels shown on the keys of a device.

void KVActionCanvasWidget::onUpdateTmpDeviceBrightnessDisplay(KVDevice *tmpDevice)
{
    Q_UNUSED(tmpDevice);
}

void KVActionCanvasWidget::onUpdateActionProgressDisplay(KVDevice *tmpDevice)
{
    Q_UNUSED(tmpDevice);
}

void KVActionCanvasWidget::onUpdateKnobPressedDisplay(KVDevice *tmpDevice)
{
    Q_UNUSED(tmpDevice);
}

void KVActionCanvasWidget::onUpdateActionMicrophoneDisplay(KVDevice *tmpDevice)
{
    Q_UNUSED(tmpDevice);
}

void KVActionCanvasWidget::onUpdateDeviceBrightnessDisplay() {}
