#include "keys/KVActionCanvasLabel.h"

#include "KVLibrary/KVDevice.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

QMutex &KVActionCanvasLabel::sendImageMutex()
{
    static QMutex mutex;
    return mutex;
}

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
    if (record.imageData.isEmpty() || !device || !device->isHidDeviceOpen())
        return;
    device->appendSendData(QList<ImageStruct>{record, device->getFinishCommand()}, false);
}

ImageStruct KVActionCanvasLabel::getThisImageDataStruct()
{
    ImageStruct record;
    record.location = location;
    return record;
}

void KVActionCanvasLabel::clearThisPixmap()
{
    if (controller == QLatin1String("SecondaryScreen")) {
        sendThisPixmap();
        return;
    }
    if (device && device->isHidDeviceOpen())
        device->addClearCommand(uchar(location & 0xFF));
    emit sigSendImageData(actionData.ActionID, location, column, row, QByteArray());
}

QString KVActionCanvasLabel::getImage(int state) const
{
    const QJsonArray states = getStates();
    if (state < 0 || state >= states.size())
        return {};
    const QJsonObject entry = states.at(state).toObject();
    // A hotkey switch key shows the picture of its current position.
    if (multiActionItemIndex == -1
        && actionData.UUID == QLatin1String("com.brightwell.keyvane.system.hotkeySwitch")) {
        const int position = actionData.Settings.value(QLatin1String("Index")).toInt(0);
        if (position == 1 && entry.contains(QLatin1String("Image1")))
            return entry.value(QLatin1String("Image1")).toString();
        if (position == 0 && entry.contains(QLatin1String("Image0")))
            return entry.value(QLatin1String("Image0")).toString();
    }
    return entry.value(QLatin1String("Image")).toString();
}

QString KVActionCanvasLabel::getCustomImagesAbsolutePath(const QString &name)
{
    const QString folder = QDir::toNativeSeparators(currentProfilePath + "/" + "Images");
    // A key outside any profile has no picture folder; nothing is made at the root.
    if (currentProfilePath.isEmpty())
        return QDir::toNativeSeparators(folder + "/" + name);
    QDir().mkpath(folder);
    if (name != QLatin1String("state0.png"))
        return QDir::toNativeSeparators(folder + "/" + name);

    // Pictures of older profiles lie in "<column>,<row>/CustomImages": move
    // the file into "Images" under a fresh name and point the state at it.
    const QString newName = KVProfileManager::instance()->getCustomImagesName(currentProfilePath, "png");
    const QString oldPath = getOldCustomImagesAbsolutePath(name);
    const QString newPath = QDir::toNativeSeparators(folder + "/" + newName);
    if (!QFile::copy(oldPath, newPath))
        return QDir::toNativeSeparators(folder + "/" + name); // the state keeps its old picture
    QFile::remove(oldPath);

    QJsonArray states = getStates();
    const int state = getState();
    if (state >= 0 && state < states.size()) {
        QJsonObject entry = states.at(state).toObject();
        entry.insert(QStringLiteral("Image"), newName);
        states.replace(state, entry);
        setStates(states);
    }
    return newPath;
}

void KVActionCanvasLabel::exchangeTmpDisplayData(KVActionCanvasLabel *a, KVActionCanvasLabel *b)
{
    if (!a || !b)
        return;
    std::swap(a->tmpDisplayString, b->tmpDisplayString);
    std::swap(a->tmpDisplayImageData, b->tmpDisplayImageData);
    std::swap(a->target, b->target);
}
