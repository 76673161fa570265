/*
 * Owns the single store object and its cache of open profiles. The cache is a list of records plus
 * an index from name and path to list position, and the two must change together under
 * temporaryProfileDataMutex. Adding a known profile replaces its record in place, while removing
 * one shifts the positions and rebuilds the index. Lookups hand out copies, so a changed record
 * reaches the cache only when it is added or saved again.
 */
#include "profiles/KVProfileManager.h"

#include <QDir>
#include <QMutexLocker>

KVProfileManager *KVProfileManager::instancePointer = nullptr;

KVProfileManager::KVProfileManager()
    : QObject(nullptr)
{
    connect(this, &KVProfileManager::sigImportProfile_CurrentDev, this,
            &KVProfileManager::onImportProfile_CurrentDev);
}

KVProfileManager::~KVProfileManager()
{
    // Writes put off by writeProfileSoon may still be waiting for the event loop; without this
    // call they would be lost with the store.
    writePendingManifests();
}

KVProfileManager *KVProfileManager::instance()
{
    if (!instancePointer)
        instancePointer = new KVProfileManager();
    return instancePointer;
}

void KVProfileManager::release()
{
    delete instancePointer;
    // Cleared so that a later instance() builds a new store instead of returning the deleted one.
    instancePointer = nullptr;
}

QString KVProfileManager::profileDataKey(const QString &profileName, const QString &profilePath)
{
    // The null character keeps the two parts apart: "ab" with "c" and "a" with "bc" get different
    // keys. Native separators let both spellings of a Windows path meet in one key.
    return profileName + QChar(0) + QDir::toNativeSeparators(profilePath);
}

// The caller must already hold temporaryProfileDataMutex. QMutex is not recursive, so locking it
// here as well would deadlock.
void KVProfileManager::reindexTemporaryProfileData()
{
    temporaryProfileDataIndex.clear();
    for (qsizetype i = 0; i < temporaryProfileDataList.size(); ++i) {
        const ProfileData &entry = temporaryProfileDataList.at(i);
        temporaryProfileDataIndex.insert(profileDataKey(entry.profileName, entry.profilePath), i);
    }
}

void KVProfileManager::addTemporaryProfileData(const ProfileData &profileData)
{
    QMutexLocker locker(&temporaryProfileDataMutex);
    const QString key = profileDataKey(profileData.profileName, profileData.profilePath);
    const auto found = temporaryProfileDataIndex.constFind(key);
    if (found != temporaryProfileDataIndex.cend()) {
        temporaryProfileDataList[found.value()] = profileData;
        return;
    }
    // The size before the append is the new entry's position: with three records cached, the
    // fourth gets index 3.
    temporaryProfileDataIndex.insert(key, temporaryProfileDataList.size());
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
    const auto found = temporaryProfileDataIndex.constFind(profileDataKey(profileName, profilePath));
    if (found != temporaryProfileDataIndex.cend())
        return temporaryProfileDataList.at(found.value());
    qCritical() << "Can not find profile";
    return ProfileData();
}

// Finds the profile that contains the action pointing at folderName through its "ProfileUUID"
// setting, not the folder's own record. Sub-profiles lie below the main profile's path, so the
// path test lets them through as well, and the first match in cache order is returned.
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
    const auto found = temporaryProfileDataIndex.constFind(profileDataKey(profileName, profilePath));
    if (found == temporaryProfileDataIndex.cend())
        return false;
    temporaryProfileDataList.removeAt(found.value());
    // Later records have moved down: removing B from A, B, C puts C at 1 while the index still
    // says 2. The rebuild also invalidates found, so it must not be used after this.
    reindexTemporaryProfileData();
    // Drops a write still waiting for this profile, which could otherwise write the manifest of a
    // profile just removed. The cache mutex is still held here, so code that needs both must lock
    // in this order to avoid a deadlock.
    const QMutexLocker pendingLock(&pendingManifestsMutex);
    pendingManifests.remove(profileDataKey(profileName, profilePath));
    return true;
}

QHash<QString, QList<ProfileInformation>> KVProfileManager::getManifestProfileNameList()
{
    // The result is a copy; changing it does not change the store's lists.
    return manifestProfileNameList;
}
