/*
 * Creates and deletes page sub-profiles and keeps the page list of a main profile up to date. The
 * list is changed in the cached ProfileData first; it then goes to disk at once through
 * saveProfilePages, or later when keepProfilePages is followed by writeProfileSoon. Delayed writes
 * gather in pendingManifests, one per profile, and writePendingManifests stores them together.
 * That map is only used under its mutex, which saveProfile takes as well.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>

ProfileData KVProfileManager::createPageProfile(const QString &device, const QString &mainProfileName,
                                                QJsonObject actions)
{
    if (mainProfileName.isEmpty() || !Utilities::isSoftwareSupportDevice(device))
        return ProfileData();
    if (!isProfileFolderName(mainProfileName)) {
        qCritical().noquote() << QStringLiteral("主配置文件夹为空的！");
        return ProfileData();
    }

    // An empty profileName means that no sub-profile could be made, so nothing is written.
    ProfileData profileData = newSubProfile(mainProfileName);
    if (profileData.profileName.isEmpty())
        return ProfileData();
    return writeSubProfile(profileData, device, actions);
}

QJsonObject KVProfileManager::getProfilePages(const QString &profileName, const QString &profilePath)
{
    return getProfileData(profileName, profilePath).doc.object().value(QLatin1String("Pages")).toObject();
}

// Changes only the cached copy and hands it back through kept, which must not be null and is
// filled only when true is returned.
bool KVProfileManager::keepProfilePages(const QJsonObject &pages, const QString &profileName,
                                        const QString &profilePath, ProfileData *kept)
{
    // A list of three pages gives 3, and a missing or empty one gives 1, because the main profile
    // itself always counts as a page. The count is set even when no profile is found below.
    const qsizetype count = pages.value(QLatin1String("Pages")).toArray().size();
    pageIndexCount = count > 0 ? int(count) : 1;

    ProfileData profileData = getProfileData(profileName, profilePath);
    // Nothing to keep the pages in: neither the cache nor a file is touched.
    if (profileData.profileName.isEmpty())
        return false;

    QJsonObject manifest = profileData.doc.object();
    manifest.insert(QStringLiteral("Pages"), pages);
    profileData.doc.setObject(manifest);
    addTemporaryProfileData(profileData);
    *kept = profileData;
    return true;
}

void KVProfileManager::saveProfilePages(const QJsonObject &pages, const QString &profileName,
                                        const QString &profilePath)
{
    ProfileData profileData;
    if (keepProfilePages(pages, profileName, profilePath, &profileData))
        saveProfile(profileData.manifestPath, profileData.doc);
}

// Changes memory only. Without a later writeProfileSoon or another save of this profile, the new
// list does not reach the disk.
void KVProfileManager::keepProfilePages(const QJsonObject &pages, const QString &profileName,
                                        const QString &profilePath)
{
    ProfileData profileData;
    keepProfilePages(pages, profileName, profilePath, &profileData);
}

// Queues the document as it is in the cache now. A change made afterwards needs another call,
// which replaces the queued entry under the same key.
void KVProfileManager::writeProfileSoon(const QString &profileName, const QString &profilePath)
{
    const ProfileData profileData = getProfileData(profileName, profilePath);
    if (profileData.profileName.isEmpty())
        return;
    bool first = false;
    {
        const QMutexLocker lock(&pendingManifestsMutex);
        first = pendingManifests.isEmpty();
        pendingManifests.insert(profileDataKey(profileName, profilePath),
                                PendingManifest{profileData.manifestPath, profileData.doc});
    }
    // Only the call that finds the map empty starts the timer. Three calls in a row for two
    // profiles give one timer and two writes.
    if (first)
        KVClock::singleShot(0, this, [this] { writePendingManifests(); });
}

void KVProfileManager::writePendingManifests()
{
    QHash<QString, PendingManifest> pending;
    {
        const QMutexLocker lock(&pendingManifestsMutex);
        // Empties the shared map under the lock and writes from the local one afterwards, because
        // saveProfile locks the same mutex. Profiles queued during the writing find an empty map
        // and start a new timer.
        pending.swap(pendingManifests);
    }
    for (const PendingManifest &manifest : std::as_const(pending)) {
        // A profile removed in the meantime is not made again.
        if (QFileInfo(manifest.path).absoluteDir().exists())
            saveProfile(manifest.path, manifest.document);
    }
}

bool KVProfileManager::deletePageProfile(const QString &pageName, const QString &mainProfileName)
{
    // A page goes exactly as a folder sub-profile does, with the folders its keys open.
    return deleteFolderActionProfile(pageName, mainProfileName);
}
