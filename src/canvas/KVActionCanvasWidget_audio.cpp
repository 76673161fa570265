#include "canvas/KVActionCanvasWidget.h"

// Sound actions play through the canvas's player once their playback is in place.

void KVActionCanvasWidget::startAudioPlay(KVActionCanvasLabel *actionCanvasLabel, int index)
{
    Q_UNUSED(actionCanvasLabel);
    Q_UNUSED(index);
}

void KVActionCanvasWidget::adjustAudioPlayVolume(KVActionCanvasLabel *actionCanvasLabel, QString actionID,
                                                 double volume)
{
    Q_UNUSED(actionCanvasLabel);
    Q_UNUSED(actionID);
    Q_UNUSED(volume);
}

void KVActionCanvasWidget::stopAudioPlay(QString actionID)
{
    Q_UNUSED(actionID);
}

void KVActionCanvasWidget::startPlaying(QString actionID)
{
    Q_UNUSED(actionID);
}

void KVActionCanvasWidget::stopPlaying(QString actionID)
{
    Q_UNUSED(actionID);
}
