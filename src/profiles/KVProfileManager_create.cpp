/*
 * Makes new profile folders, their manifests, and the random names and ids they need.
 * createProfile builds a main profile under the profile root: it reserves a folder, adds the
 * subfolders, writes manifest.json, then registers the result in the name list and the cache. A
 * sub-profile takes two calls, newSubProfile for the folder and then writeSubProfile for the
 * manifest with its actions. getNewKVProfileName serves both kinds and creates the folder it
 * names.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>

namespace {

bool hasThemeMembers(const QString &device)
{
    return device == QLatin1String("Keyvane[Q75]") || device == QLatin1String("CAVOLO_HOME");
}

// Groups of 8, 4, 4, 4 and 12 characters joined by hyphens, 36 characters in all.
// getNewKVProfileName asks for the upper form and getTheUniqueActionID for the lower one.
QString randomGroups(bool upper)
{
    const bool lower = !upper;
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(Utilities::getRandomString(8, upper, lower), Utilities::getRandomString(4, upper, lower),
             Utilities::getRandomString(4, upper, lower), Utilities::getRandomString(4, upper, lower),
             Utilities::getRandomString(12, upper, lower));
}

// mkdir creates one level only, so the parent has to exist already. A path that exists counts as
// success, which lets createProfile pass the folder it has just reserved.
bool makeFolder(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    if (QDir().mkdir(path))
        return true;
    qCritical().noquote() << QStringLiteral("无法创建文件夹：") + path;
    return false;
}

} // namespace

// How far the result is filled tells where it stopped: an empty ProfileData means no folder was
// reserved, a name and path without manifestPath mean that a subfolder or the manifest failed, and
// a set manifestPath means the profile was saved and registered.
ProfileData KVProfileManager::createProfile(const QString &device, const QString &serialNumber)
{
    if (!Utilities::isSoftwareSupportDevice(device))
        return ProfileData();

    const QString root = Utilities::getKeyvaneProfilePath();
    if (!makeFolder(root))
        return ProfileData();

    const QString folderName = getNewKVProfileName(QString());
    if (folderName.isEmpty())
        return ProfileData();

    ProfileData profileData;
    profileData.profileName = folderName;
    profileData.profilePath = QDir::toNativeSeparators(root + "/" + folderName);
    for (const QString &folder : {profileData.profilePath,
                                  QDir::toNativeSeparators(profileData.profilePath + "/" + "profiles"),
                                  QDir::toNativeSeparators(profileData.profilePath + "/" + "Images")}) {
        if (!makeFolder(folder))
            return profileData;
    }

    const QString manifestPath = QDir::toNativeSeparators(profileData.profilePath + "/" + "manifest.json");
    const QString name = getNewManifestProfileName(device);

    QJsonObject manifest;
    manifest.insert(QStringLiteral("Actions"), QJsonObject());
    manifest.insert(QStringLiteral("DeviceModel"), QStringLiteral("20GBA9901"));
    manifest.insert(QStringLiteral("DeviceUUID"), device);
    manifest.insert(QStringLiteral("DeviceSerialNumber"), serialNumber);
    manifest.insert(QStringLiteral("Name"), name);
    manifest.insert(QStringLiteral("Version"), QStringLiteral("1.0"));
    if (hasThemeMembers(device)) {
        manifest.insert(QStringLiteral("ThemeBackground"), QString());
        manifest.insert(QStringLiteral("ThemeBackgroundCover"), QString());
        manifest.insert(QStringLiteral("ThemeBackgroundRotateAngle"), 0);
    }
    // The page list opens with the profile's own folder name. getAllPageKVProfilePaths depends on
    // that, since it skips index 0 and places the rest under the profiles folder.
    if (device == QLatin1String("Keyvane-Q58")) {
        manifest.insert(QStringLiteral("Pages"), QJsonObject{{QStringLiteral("Current"), folderName},
                                                             {QStringLiteral("Pages"), QJsonArray{folderName}}});
    }

    // The profile enters the list and the cache only once its manifest is on disk.
    const QJsonDocument document(manifest);
    if (!saveProfile(manifestPath, document))
        return profileData;

    profileData.manifestPath = manifestPath;
    profileData.doc = document;
    profileData.DeviceModel = QStringLiteral("20GBA9901");
    profileData.DeviceUUID = device;
    profileData.DeviceSerialNumber = serialNumber;
    profileData.Name = name;
    profileData.Version = QStringLiteral("1.0");

    insertManifestProfileName(
        ProfileInformation(folderName, profileData.profilePath, device, name, QString(), QString()));
    addTemporaryProfileData(profileData);
    return profileData;
}

// The returned name already has an empty folder on disk, under the root or, given a main profile,
// under that profile's own profiles folder, which must exist beforehand. An empty string means
// failure.
QString KVProfileManager::getNewKVProfileName(const QString &mainProfileName)
{
    const QString root = Utilities::getKeyvaneProfilePath();
    QString subFolder;
    if (!mainProfileName.isEmpty()) {
        subFolder = QDir::toNativeSeparators(root + "/" + mainProfileName + "/" + "profiles");
        if (!isProfileFolderName(mainProfileName)) {
            qCritical().noquote() << QStringLiteral("无法创建配置文件夹：") + subFolder;
            return QString();
        }
    }

    QString candidate;
    QString chosenPath;
    for (;;) {
        candidate = randomGroups(true) + QStringLiteral(".kvProfile");
        chosenPath = QDir::toNativeSeparators(root + "/" + candidate + "/");
        // A sub-profile name must be free in the root as well, so a candidate found there is
        // dropped before the subfolder is looked at.
        if (QFileInfo::exists(chosenPath))
            continue;
        if (subFolder.isEmpty())
            break;
        chosenPath = QDir::toNativeSeparators(subFolder + "/" + candidate + "/");
        if (!QFileInfo::exists(chosenPath))
            break;
    }

    // Creating the folder at once is what reserves the name; mkdir fails if something took the
    // path after the check.
    if (!QDir().mkdir(chosenPath)) {
        qCritical().noquote() << QStringLiteral("无法创建配置文件夹：") + chosenPath;
        return QString();
    }
    return candidate;
}

// Only proposes a name, 27 random characters plus the suffix, without creating the file. Hidden
// and system entries are compared too, as they would collide just the same.
QString KVProfileManager::getCustomImagesName(const QString &profilePath, const QString &suffix)
{
    const QString folder = QDir::toNativeSeparators(profilePath + "/" + "Images" + "/");
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    QString fileName;
    do {
        fileName = Utilities::getRandomString(27, true, false) + "." + suffix;
    } while (entries.contains(fileName));
    return fileName;
}

QString KVProfileManager::getTheUniqueActionID()
{
    static const QStringList nestingKinds = {
        QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup"),
        QStringLiteral("com.brightwell.keyvane.multiactions.routine"),
        QStringLiteral("com.brightwell.keyvane.multiactions.random"),
    };
    // A fresh id is almost never taken: each candidate is looked for in the
    // manifests as they are, the steps of nesting actions included.
    const auto taken = [this](const QString &candidate) {
        for (const ProfileData &entry : std::as_const(temporaryProfileDataList)) {
            const QJsonObject actions = entry.doc.object().value(QLatin1String("Actions")).toObject();
            for (const QJsonValue &value : actions) {
                const QJsonObject action = value.toObject();
                if (action.value(QLatin1String("ActionID")).toString() == candidate)
                    return true;
                // Steps are checked one level deep: the Actions array of an action whose UUID is
                // in nestingKinds, and nothing below that.
                if (!nestingKinds.contains(action.value(QLatin1String("UUID")).toString()))
                    continue;
                for (const QJsonValue &item : action.value(QLatin1String("Actions")).toArray()) {
                    if (item.toObject().value(QLatin1String("ActionID")).toString() == candidate)
                        return true;
                }
            }
        }
        return false;
    };

    // Held across the whole loop, because taken walks temporaryProfileDataList without locking
    // anything itself.
    QMutexLocker locker(&temporaryProfileDataMutex);
    QString candidate;
    do {
        candidate = randomGroups(false);
    } while (taken(candidate));
    return candidate;
}

// Fills in the name and path only; writeSubProfile adds the manifest. The profiles folder is made
// first because getNewKVProfileName creates the new folder inside it with a one-level mkdir.
ProfileData KVProfileManager::newSubProfile(const QString &mainProfileName)
{
    const QString profilesFolder = QDir::toNativeSeparators(mainProfileFolder(mainProfileName) + "/" + "profiles");
    if (!QFileInfo::exists(profilesFolder) && !QDir().mkdir(profilesFolder)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") + profilesFolder;
        return ProfileData();
    }

    const QString name = getNewKVProfileName(mainProfileName);
    if (name.isEmpty())
        return ProfileData();

    ProfileData profileData;
    profileData.profileName = name;
    profileData.profilePath = QDir::toNativeSeparators(profilesFolder + "/" + name);
    return profileData;
}

// Expects the ProfileData from newSubProfile and returns it unchanged if the save fails. Unlike
// createProfile, it puts the profile into the cache but not into the manifest name list, and the
// stored Name is empty.
ProfileData KVProfileManager::writeSubProfile(ProfileData profileData, const QString &device,
                                              const QJsonObject &actions)
{
    const QString manifestPath = QDir::toNativeSeparators(profileData.profilePath + "/" + "manifest.json");
    const QJsonDocument document(QJsonObject{
        {QStringLiteral("Actions"), actions},
        {QStringLiteral("DeviceModel"), QStringLiteral("20GBA9901")},
        {QStringLiteral("DeviceUUID"), device},
        {QStringLiteral("Name"), QString()},
        {QStringLiteral("Version"), QStringLiteral("1.0")},
    });
    if (!saveProfile(manifestPath, document))
        return profileData;

    profileData.manifestPath = manifestPath;
    profileData.doc = document;
    addTemporaryProfileData(profileData);
    return profileData;
}
