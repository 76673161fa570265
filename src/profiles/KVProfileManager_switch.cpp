/*
 * Both overloads of switchProfile run through one helper, which loads the chosen profile, sets its
 * current page if asked, and creates a new profile when the choice does not hold. The name and
 * path arguments go both ways: they carry the choice in and, after a creation, the new profile
 * out. The stored device configuration is rewritten just in that second case.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// The chosen profile, or a new one of the device when the choice does not
// name a cached profile of that device. `page` is 1-based.
ProfileData switchTo(KVProfileManager *store, const QString &device, QString &profileName, QString &profilePath,
                     bool withPage, int page)
{
    // Stays a blank record when the load is skipped, which makes the owner test below fail and
    // leads to the creation.
    ProfileData profileData;
    if (!profileName.isEmpty() && !profilePath.isEmpty() && QFileInfo::exists(profilePath)) {
        profileData = store->getProfileData(profileName, profilePath);
        if (withPage) {
            QJsonObject manifest = profileData.doc.object();
            QJsonObject pages = manifest.value(QLatin1String("Pages")).toObject();
            const QJsonArray list = pages.value(QLatin1String("Pages")).toArray();
            // Page 1 reads index 0. Outside the list at() yields an undefined value, so "Current"
            // becomes an empty text.
            pages.insert(QStringLiteral("Current"), list.at(qsizetype(page) - 1).toString());
            // QJsonObject hands out copies, so the change has to be put back level by level: pages
            // into the manifest, the manifest into the document.
            manifest.insert(QStringLiteral("Pages"), pages);
            profileData.doc.setObject(manifest);
            // Only a cached profile has a manifest to write to.
            if (!profileData.profileName.isEmpty()) {
                store->addTemporaryProfileData(profileData);
                store->saveProfile(profileData.manifestPath, profileData.doc);
            }
        }
    }

    // The owner comes from the document rather than from the record's DeviceUUID copy.
    const QString owner = profileData.doc.object().value(QLatin1String("DeviceUUID")).toString();
    if (!profileData.profileName.isEmpty() && !profileData.profilePath.isEmpty() && owner == device)
        return profileData;

    // The old choice is blanked before the creation and the new one stored after it, once its name
    // and path are known.
    Utilities::saveDeviceConfig(device, QString(), QString(), QString(), QString());
    const ProfileData created = store->createProfile(device, QString());
    profileName = created.profileName;
    profilePath = created.profilePath;
    Utilities::saveDeviceConfig(device, profileName, profilePath, QString(), QString());
    return created;
}

} // namespace

ProfileData KVProfileManager::switchProfile(const QString &device, QString &profileName, QString &profilePath)
{
    return switchTo(this, device, profileName, profilePath, false, 0);
}

ProfileData KVProfileManager::switchProfile(const QString &device, QString &profileName, QString &profilePath,
                                            int page)
{
    return switchTo(this, device, profileName, profilePath, true, page);
}
