/*
 * Finds the profile that the current device uses and reads it from disk. The device configuration
 * holds a profile name and path; loadCurrentProfileData replaces that record when it is unusable,
 * while the two getters only read it. The page methods go from the record to the Pages list in the
 * main manifest and turn its names into folder paths.
 */
#include "profiles/KVProfileManager.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

QJsonDocument KVProfileManager::loadCurrentProfileData()
{
    QString device = Utilities::getCurrentDevice();
    QString name;
    QString path;
    if (Utilities::isSoftwareSupportDevice(device)) {
        Utilities::getDeviceConfig(device, name, path, QString());
    } else {
        // name and path stay empty on this route, so the block below picks a profile for the
        // default device as well.
        device = KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
        Utilities::saveCurrentDevice(device);
    }

    if (device.isEmpty())
        return QJsonDocument();

    if (name.isEmpty() || path.isEmpty() || !QFileInfo::exists(path)) {
        name.clear();
        path.clear();
        // The stale record is cleared before a replacement is sought, and it stays empty if
        // createProfile yields nothing.
        Utilities::saveDeviceConfig(device, name, path, QString(), QString());

        const QList<ProfileInformation> profiles = manifestProfileNameList.value(device);
        if (profiles.isEmpty()) {
            const ProfileData created = createProfile(device, QString());
            name = created.profileName;
            path = created.profilePath;
        } else {
            name = profiles.first().profileName;
            path = profiles.first().profilePath;
        }
        Utilities::saveDeviceConfig(device, name, path, QString(), QString());
    }

    // No profile could be made: there is no manifest to read.
    if (path.isEmpty())
        return QJsonDocument();

    const QString manifest = Utilities::isEncryptedPackage(path) ? QStringLiteral("manifest.loadingPackage")
                                                                 : QStringLiteral("manifest.json");
    return readProfile(path + "/" + manifest);
}

QString KVProfileManager::getCurrentMainKVProfileName()
{
    QString name;
    QString path;
    Utilities::getDeviceConfig(Utilities::getCurrentDevice(), name, path, QString());
    return name;
}

QString KVProfileManager::getCurrentMainKVProfilePath()
{
    QString name;
    QString path;
    Utilities::getDeviceConfig(Utilities::getCurrentDevice(), name, path, QString());
    return path;
}

// Names come in manifest order, and entries that are not strings are skipped. The list is empty
// when the file is missing, cannot be opened or has no Pages.
QStringList KVProfileManager::getAllPageKVProfileNames()
{
    QStringList names;
    const QString profileName = getCurrentMainKVProfileName();
    const QString profilePath = getCurrentMainKVProfilePath();
    QFile file(profilePath + "/" + "manifest.json");
    if (!file.exists()) {
        qCritical().noquote() << QStringLiteral("文件不存在：") + profileName;
        return names;
    }
    if (!file.open(QIODevice::ReadWrite)) {
        qCritical().noquote() << QStringLiteral("无法打开文件：") + profileName;
        return names;
    }

    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray pages = manifest.value(QLatin1String("Pages")).toObject().value(QLatin1String("Pages")).toArray();
    for (const QJsonValue &page : pages) {
        if (page.isString())
            names.append(page.toString());
    }
    return names;
}

QStringList KVProfileManager::getAllPageKVProfilePaths()
{
    const QString mainPath = getCurrentMainKVProfilePath();
    QStringList paths{mainPath};
    const QStringList names = getAllPageKVProfileNames();
    // Index 0 is the main profile, whose path is already in the list. Names A, B, C give the main
    // path, then profiles/B and profiles/C under it; with no names the main path stands alone.
    for (qsizetype i = 1; i < names.size(); ++i)
        paths.append(mainPath + "/" + "profiles" + "/" + names.at(i));
    return paths;
}
