#pragma once

#include "KeySlotFixture.h"
#include "plugins/KVPluginManager.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

// Pictures and plugin folders for the key picture tests.
namespace KeyPictureFixture {

inline QImage solid(const QColor &colour, QSize size = QSize(64, 64))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray png(const QColor &colour, QSize size = QSize(64, 64))
{
    return png(solid(colour, size));
}

// Writes a picture file, making its folder.
inline void writePicture(const QString &path, const QColor &colour, QSize size = QSize(64, 64))
{
    if (!KVTest::writeFile(path, png(colour, size)))
        QTest::qFail(qPrintable("Cannot write " + path), __FILE__, __LINE__);
}

// A plugin folder declaring the actions (objects with "UUID" and "States"),
// filed with the plugin manager; its path.
inline QString plugin(const QString &folderName, const QJsonArray &actions)
{
    const QString folder = KVTest::writePlugin(folderName, QJsonObject{{"Name", "Pictures"}, {"Actions", actions}});
    KVPluginManager::instance()->loadPlugin(folder);
    return folder;
}

inline ActionData action(const QString &uuid, const QJsonArray &states = QJsonArray{QJsonObject()},
                         const QJsonObject &settings = QJsonObject())
{
    ActionData data;
    data.UUID = uuid;
    data.ActionID = "AAAAAAAA-BBBB-CCCC-DDDD-000000000001";
    data.States = states;
    data.Settings = settings;
    return data;
}

// The colour at a point; black-transparent outside the picture.
inline QColor at(const QImage &image, int x, int y)
{
    return image.valid(x, y) ? image.pixelColor(x, y) : QColor(0, 0, 0, 0);
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Makes the cached profile the current device's main profile with two more
// pages; the page names and paths, the main profile first.
inline QPair<QStringList, QStringList> makePages(const QString &model)
{
    KVProfileManager *store = KVProfileManager::instance();
    Utilities::saveCurrentDevice(model);
    Utilities::saveDeviceConfig(model, KeySlotFixture::profileName(), KeySlotFixture::profilePath(), "", "");
    QStringList names{KeySlotFixture::profileName()};
    for (int i = 0; i < 2; ++i)
        names.append(store->createPageProfile(model, KeySlotFixture::profileName(), QJsonObject()).profileName);
    store->saveProfilePages(QJsonObject{{"Pages", QJsonArray::fromStringList(names)}}, KeySlotFixture::profileName(),
                            KeySlotFixture::profilePath());
    return {store->getAllPageKVProfileNames(), store->getAllPageKVProfilePaths()};
}

inline QJsonObject storedOnPage(const QString &path, const QString &coordinates)
{
    return KVTest::readJsonObject(path + "/manifest.json").value("Actions").toObject().value(coordinates).toObject();
}

// The picture name the saved manifest gives the first state of the key at `coordinates`.
inline QString storedStateImage(const QString &coordinates)
{
    return KeySlotFixture::storedAction(coordinates)
        .value("States")
        .toArray()
        .at(0)
        .toObject()
        .value("Image")
        .toString();
}

} // namespace KeyPictureFixture
