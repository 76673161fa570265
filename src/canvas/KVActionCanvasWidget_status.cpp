/*
 * Refreshes the knob keys of a device after its brightness, microphone volume or mute state has
 * changed. Four of the handlers take a device, ignore null, use its model name to find the
 * matching key labels, keep those whose controller is a knob and filter them by action UUID. The
 * parameterless one works on the view currently shown instead. Depending on the model, a level is
 * put on the key as temporary percentage text or left to the key's own drawing, and the key is
 * then redrawn and sent.
 */
#include "canvas/KVActionCanvasWidget.h"

#include "canvas/KVDeviceDisplayWidget.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VolumeController.h"

#include <QImage>
#include <QSet>

// Transient levels shown on the knob keys of a device.

namespace {

const QString brightnessUUID = QStringLiteral("com.brightwell.keyvane.device.brightness");
const QString multimediaUUID = QStringLiteral("com.brightwell.keyvane.system.multimedia");
const QString volumeUUID = QStringLiteral("com.brightwell.keyvane.system.volume");
const QString microphoneUUID = QStringLiteral("com.brightwell.keyvane.quickcontrol.microphone");
const QString knobGroupUUID = QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup");

// Models that draw levels as bars and mute states as overlays.
bool drawsLevelBars(const QString &model)
{
    // The match is exact and case-sensitive. A model not named here gets percentage texts and is
    // skipped by the progress and mute handlers.
    return model == QLatin1String("Vorsk-Wb8") || model == QLatin1String("UX37Wb8Y8")
        || model == QLatin1String("Vorsk-Wb8E");
}

bool isKnob(const KVActionCanvasLabel *key)
{
    return key->getController() == QLatin1String("Knob");
}

// The knob group is deliberately absent: it has no level of its own, so
// onUpdateActionProgressDisplay tests its current item with this same function.
bool showsLevel(const QString &uuid)
{
    return uuid == brightnessUUID || uuid == multimediaUUID || uuid == volumeUUID || uuid == microphoneUUID;
}

QString percent(int value)
{
    // Only %1 is a placeholder; the last percent sign has no digit after it and stays, so 40 gives
    // "40%".
    return QStringLiteral("%1%").arg(value);
}

// The picture is rebuilt before it is sent, so temporary texts and images must be set on the key
// before this call.
void redraw(KVActionCanvasLabel *key)
{
    key->updateThisPixmap();
    key->sendThisPixmap();
}

} // namespace

void KVActionCanvasWidget::onUpdateTmpDeviceBrightnessDisplay(KVDevice *tmpDevice)
{
    if (!tmpDevice)
        return;
    KVDeviceDisplayWidget *shown = getCurrentDisplayWidget();
    const int value = shown && shown->getCurrentDevice() ? shown->getCurrentDevice()->getCurrentBrightness() : -1;
    const QString model = tmpDevice->getCurrentDeviceUUID();
    for (KVActionCanvasLabel *key : getDeviceActionCanvasLabel(model, QString())) {
        if (!isKnob(key) || key->getActionUUID() != brightnessUUID)
            continue;
        // Bar models get no text here and are only redrawn.
        if (!drawsLevelBars(model))
            key->setTmpDisplayString(percent(value));
        redraw(key);
    }
}

void KVActionCanvasWidget::onUpdateActionProgressDisplay(KVDevice *tmpDevice)
{
    if (!tmpDevice)
        return;
    const QString model = tmpDevice->getCurrentDeviceUUID();
    // Saving and signalling come before the model check, so they happen for every model, while the
    // redraw below is for bar models alone. The serial number keeps two devices of one model
    // apart.
    Utilities::saveDeviceBrightness(model, tmpDevice->getCurrentBrightness(), tmpDevice->getSerialNumber());
    emit sigUpdateSettingBrightDisply(model, tmpDevice->getSerialNumber());
    if (!drawsLevelBars(model))
        return;
    for (KVActionCanvasLabel *key : getDeviceActionCanvasLabel(model, QString())) {
        if (!isKnob(key))
            continue;
        const QString uuid = key->getActionUUID();
        if (showsLevel(uuid)) {
            redraw(key);
        } else if (uuid == knobGroupUUID) {
            // A knob group is judged by the item it currently operates, looked up by index. Its
            // picture is rebuilt only when that item shows a level, but it is sent either way.
            const QJsonObject item = key->getMultiActionItemData(key->getKnobOperatingGroupActionIndex());
            if (showsLevel(item.value(QStringLiteral("UUID")).toString()))
                key->updateThisPixmap();
            key->sendThisPixmap();
        }
    }
}

void KVActionCanvasWidget::onUpdateKnobPressedDisplay(KVDevice *tmpDevice)
{
    if (!tmpDevice)
        return;
    const QString model = tmpDevice->getCurrentDeviceUUID();
    if (!drawsLevelBars(model))
        return;
    // One sound-server reading for all knobs of the view.
    VolumeController volume;
    const bool microphoneMute = volume.isMicrophoneMute();
    const bool loudspeakerMute = volume.isLoudspeakerMute();
    for (KVActionCanvasLabel *key : getDeviceActionCanvasLabel(model, QString())) {
        if (!isKnob(key))
            continue;
        const QString uuid = key->getActionUUID();
        if (uuid == microphoneUUID && microphoneMute) {
            // The microphone overlay goes in as background, the loudspeaker one as top picture.
            key->setTmpBackgroundImage(QImage(QStringLiteral(":/images/Wb8_micUnmuteDefaultAction-off.png")));
        } else if ((uuid == multimediaUUID || uuid == volumeUUID) && loudspeakerMute) {
            key->setTmpTopPictureImage(QImage(QStringLiteral(":/images/Wb8_btn_media_off.png")));
        } else {
            // Null images remove both overlays. This branch also takes knobs with unrelated
            // actions, so they lose any temporary images too.
            key->setTmpTopPictureImage(QImage());
            key->setTmpBackgroundImage(QImage());
        }
        redraw(key);
    }
}

void KVActionCanvasWidget::onUpdateActionMicrophoneDisplay(KVDevice *tmpDevice)
{
    if (!tmpDevice)
        return;
    // Read once before the loop, so all microphone knobs show the same value.
    const int value = VolumeController().getMicrophoneVolume();
    const QString model = tmpDevice->getCurrentDeviceUUID();
    for (KVActionCanvasLabel *key : getDeviceActionCanvasLabel(model, QString())) {
        if (!isKnob(key) || key->getActionUUID() != microphoneUUID)
            continue;
        if (!drawsLevelBars(model))
            key->setTmpDisplayString(percent(value));
        redraw(key);
    }
}

void KVActionCanvasWidget::onUpdateDeviceBrightnessDisplay()
{
    KVDeviceDisplayWidget *shown = getCurrentDisplayWidget();
    if (!shown || !shown->getCurrentDevice())
        return;
    const int value = shown->getCurrentDevice()->getCurrentBrightness();
    for (KVActionCanvasLabel *key : shown->getActionCanvasLabelList()) {
        if (!isKnob(key) || key->getActionUUID() != brightnessUUID)
            continue;
        // Unlike the handlers that take a device, this one sets the text whatever the model.
        key->setTmpDisplayString(percent(value));
        redraw(key);
    }
}
