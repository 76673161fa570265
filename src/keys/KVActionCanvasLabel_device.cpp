#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/KVDevice.h"

#include <QMutexLocker>

// The seams of the rendering and execution halves: the key's picture is
// composed and its action performed there; until then the key uploads what
// it has and sends no plugin events.

QMutex &KVActionCanvasLabel::sendImageMutex()
{
    static QMutex mutex;
    return mutex;
}

// ---- Pictures ---------------------------------------------------------------------

void KVActionCanvasLabel::updateThisPixmap()
{
    // The key picture is composed by the rendering half; nothing to draw yet.
}

void KVActionCanvasLabel::tryToStartMotionGraphMovie()
{
    // No animations are composed yet.
}

void KVActionCanvasLabel::sendThisPixmap()
{
    if (sendImageState == SendImageDisabled)
        return;
    QMutexLocker lock(&sendImageMutex());
    const ImageStruct record = getThisImageDataStruct();
    KVDevice *device = keyData.getCurrentDevice();
    if (record.imageData.isEmpty() || !device || !device->isHidDeviceOpen())
        return;
    device->appendSendData(QList<ImageStruct>{record, device->getFinishCommand()}, false);
}

ImageStruct KVActionCanvasLabel::getThisImageDataStruct()
{
    ImageStruct record;
    record.location = keyData.getLocation();
    return record;
}

void KVActionCanvasLabel::clearThisPixmap()
{
    if (keyData.getController() == QLatin1String("SecondaryScreen")) {
        sendThisPixmap();
        return;
    }
    KVDevice *device = keyData.getCurrentDevice();
    const int location = keyData.getLocation();
    if (device && device->isHidDeviceOpen())
        device->addClearCommand(uchar(location & 0xFF));
    emit sigSendImageData(keyData.action().ActionID, location, keyData.getColumn(), keyData.getRow(), QByteArray());
}

void KVActionCanvasLabel::uploadExchangedPictures(KVActionCanvasLabel *source, bool preset)
{
    QMutexLocker lock(&sendImageMutex());
    const ImageStruct targetPicture = getThisImageDataStruct();
    const ImageStruct sourcePicture = preset ? ImageStruct() : source->getThisImageDataStruct();

    KVDevice *device = keyData.getCurrentDevice();
    if (device && device->isHidDeviceOpen()) {
        QList<ImageStruct> packets;
        if (!targetPicture.imageData.isEmpty())
            packets.append(targetPicture);
        if (!preset && !sourcePicture.imageData.isEmpty())
            packets.append(sourcePicture);
        if (keyData.getController() != QLatin1String("SecondaryScreen"))
            packets.append(device->getFinishCommand());
        device->appendSendData(packets, false);
    }

    const QByteArray prefix("data:image/jpg;base64,");
    emit sigSendImageData(keyData.action().ActionID, keyData.getLocation(), keyData.getColumn(), keyData.getRow(),
                          prefix + targetPicture.imageData.toBase64());
    if (!preset) {
        const KVKeyData &other = source->keyData;
        emit sigSendImageData(other.action().ActionID, other.getLocation(), other.getColumn(), other.getRow(),
                              prefix + sourcePicture.imageData.toBase64());
    }
}

// ---- Plugin events and running actions ------------------------------------------------

void KVActionCanvasLabel::announceDisappearance()
{
    emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
    willDisappear();
    willDisappearMultiActionItems({});
}

void KVActionCanvasLabel::endAction()
{
    stopPerformMultiAction();
    keyData.clearDisplayData();
    announceDisappearance();
}

// Plugin lifecycle events: sent by the plugin server once it exists.

void KVActionCanvasLabel::willAppear()
{
}

void KVActionCanvasLabel::willDisappear()
{
}

void KVActionCanvasLabel::titleParametersDidChange()
{
}

void KVActionCanvasLabel::willAppearMultiActionItems(const QList<QString> &uuids)
{
    Q_UNUSED(uuids);
}

void KVActionCanvasLabel::willDisappearMultiActionItems(const QList<QString> &uuids)
{
    Q_UNUSED(uuids);
}

void KVActionCanvasLabel::titleParametersDidChangeMultiActionItems(const QList<QString> &uuids)
{
    Q_UNUSED(uuids);
}

void KVActionCanvasLabel::propertyInspectorDidDisappear()
{
}

void KVActionCanvasLabel::stopPerformMultiAction()
{
    const QString key = QString::number(keyData.getLocation());
    const auto entry = multiActionRunFlags.constFind(key);
    if (entry == multiActionRunFlags.constEnd())
        return;
    for (bool *flag : entry.value()) {
        if (flag)
            *flag = false;
    }
    multiActionRunFlags.clear();
}

void KVActionCanvasLabel::onCopyPasteTextData(QString text, bool sendEnterKey)
{
    Q_UNUSED(text);
    Q_UNUSED(sendEnterKey);
}

void KVActionCanvasLabel::onSendString(QString text, bool sendEnterKey)
{
    Q_UNUSED(text);
    Q_UNUSED(sendEnterKey);
}
