#pragma once

#include "Fixtures.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyData.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVDevice.h"
#include "KVTest.h"
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <memory>

// A cached profile on disk and a key slot placed in it.
namespace KeySlotFixture {

inline const char *profileName()
{
    return "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.kvProfile";
}

inline QString profilePath()
{
    return KVTest::profileFolder(profileName());
}

inline QString manifestPath()
{
    return profilePath() + "/manifest.json";
}

// Writes and caches a profile whose manifest holds `manifest`.
inline void makeProfile(const QJsonObject &manifest = QJsonObject{{"Actions", QJsonObject()}})
{
    KVProfileManager::release();
    KVTest::wipeAppData();
    KVTest::makeProfile(profileName(), manifest);
}

inline QJsonObject manifestOnDisk()
{
    return KVTest::readJsonObject(manifestPath());
}

// The stored entry of the key at `coordinates`.
inline QJsonObject storedAction(const QString &coordinates)
{
    return manifestOnDisk().value("Actions").toObject().value(coordinates).toObject();
}

// A drag from the action catalogue carrying the action.
inline QMimeData *catalogueDrag(const QJsonObject &action)
{
    auto *mimeData = new QMimeData;
    mimeData->setObjectName("kvAction");
    mimeData->setProperty("kvActionData", action);
    return mimeData;
}

// A drag of the key: its data belongs to the key.
inline QMimeData *keyDrag(KVActionCanvasLabel *source)
{
    auto *mimeData = new QMimeData;
    mimeData->setParent(source);
    mimeData->setText("kvActionCanvasLabel");
    return mimeData;
}

// A copied action as the clipboard holds it.
inline QMimeData *copyOf(const QJsonObject &action)
{
    auto *mimeData = new QMimeData;
    mimeData->setObjectName("kvCopyAction");
    mimeData->setProperty("kvActionData", action);
    return mimeData;
}

// A device reporting `model` and a key at `location` in the cached profile.
struct Key
{
    explicit Key(const QString &model = QStringLiteral("Vorsk-Wb5"), int location = 10)
    {
        if (!model.isEmpty()) {
            device = std::make_unique<KVDevice>();
            device->setCurrentDeviceUUID(model);
        }
        label = std::make_unique<KVActionCanvasLabel>(device.get());
        label->setLocation(location);
        label->setCurrentProfileName(profileName());
        label->setCurrentProfilePath(profilePath());
        label->resetActionData(false);
    }

    KVActionCanvasLabel *operator->() { return label.get(); }

    std::unique_ptr<KVDevice> device;
    std::unique_ptr<KVActionCanvasLabel> label;
};

// The data of such a key, without a widget.
struct KeyData
{
    explicit KeyData(const QString &model = QStringLiteral("Vorsk-Wb5"), int location = 10)
    {
        device = std::make_unique<KVDevice>();
        device->setCurrentDeviceUUID(model);
        data = std::make_unique<KVKeyData>(device.get());
        data->setLocation(location);
        data->setCurrentProfileName(profileName());
        data->setCurrentProfilePath(profilePath());
        data->resetActionData();
    }

    KVKeyData *operator->() { return data.get(); }

    std::unique_ptr<KVDevice> device;
    std::unique_ptr<KVKeyData> data;
};

} // namespace KeySlotFixture
