#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QMutexLocker>

KVProfileManager *KVProfileManager::instancePointer = nullptr;

namespace {

bool isSameProfile(const ProfileData &entry, const QString &profileName, const QString &nativePath)
{
    return entry.profileName == profileName && QDir::toNativeSeparators(entry.profilePath) == nativePath;
}

} // namespace

KVProfileManager::KVProfileManager()
    : QObject(nullptr)
{
    connect(this, &KVProfileManager::sigImportProfile_CurrentDev, this,
            &KVProfileManager::onImportProfile_CurrentDev);
}

KVProfileManager::~KVProfileManager() = default;

KVProfileManager *KVProfileManager::instance()
{
    if (!instancePointer)
        instancePointer = new KVProfileManager();
    return instancePointer;
}

void KVProfileManager::release()
{
    delete instancePointer;
    instancePointer = nullptr;
}

void KVProfileManager::addTemporaryProfileData(const ProfileData &profileData)
{
    QMutexLocker locker(&temporaryProfileDataMutex);
    const QString nativePath = QDir::toNativeSeparators(profileData.profilePath);
    for (ProfileData &entry : temporaryProfileDataList) {
        if (isSameProfile(entry, profileData.profileName, nativePath)) {
            entry = profileData;
            return;
        }
    }
    temporaryProfileDataList.append(profileData);
}

bool KVProfileManager::saveProfileData(const ProfileData &profileData)
{
    if (!saveProfile(profileData.manifestPath, profileData.doc))
        return false;
    addTemporaryProfileData(profileData);
    return true;
}

ProfileData KVProfileManager::getProfileData(const QString &profileName, const QString &profilePath)
{
    QMutexLocker locker(&temporaryProfileDataMutex);
    const QString nativePath = QDir::toNativeSeparators(profilePath);
    for (const ProfileData &entry : std::as_const(temporaryProfileDataList)) {
        if (isSameProfile(entry, profileName, nativePath))
            return entry;
    }
    qCritical() << "Can not find profile";
    return ProfileData();
}

ProfileData KVProfileManager::getFolderProfileData(const QString &folderName, const QString &mainProfilePath)
{
    QMutexLocker locker(&temporaryProfileDataMutex);
    if (!folderName.isEmpty()) {
        const QString nativeMainPath = QDir::toNativeSeparators(mainProfilePath);
        for (const ProfileData &entry : std::as_const(temporaryProfileDataList)) {
            if (!QDir::toNativeSeparators(entry.profilePath).contains(nativeMainPath))
                continue;
            const QList<ActionData> actions = ActionData::listFromProfileData(entry);
            for (const ActionData &action : actions) {
                const QJsonValue uuid = action.Settings.value(QLatin1String("ProfileUUID"));
                if (!uuid.isUndefined() && uuid.toString() == folderName)
                    return entry;
            }
        }
    }
    qCritical() << "Can not find profile";
    return ProfileData();
}

bool KVProfileManager::removeTemporaryProfileData(const ProfileData &profileData)
{
    return removeTemporaryProfileData(profileData.profileName, profileData.profilePath);
}

bool KVProfileManager::removeTemporaryProfileData(const QString &profileName, const QString &profilePath)
{
    QMutexLocker locker(&temporaryProfileDataMutex);
    const QString nativePath = QDir::toNativeSeparators(profilePath);
    for (qsizetype i = 0; i < temporaryProfileDataList.size(); ++i) {
        if (isSameProfile(temporaryProfileDataList.at(i), profileName, nativePath)) {
            temporaryProfileDataList.removeAt(i);
            return true;
        }
    }
    return false;
}

QHash<QString, QList<ProfileInformation>> KVProfileManager::getManifestProfileNameList()
{
    return manifestProfileNameList;
}
