/*
 * Stores one theme value at a time, first in the profile's manifest file and then in the cached
 * record. The three public savers differ in the key and in the record member they set; the shared
 * helper does the rest. Because the file comes first, a failed write leaves the cache as it was.
 */
#include "profiles/KVProfileManager.h"

#include <QDebug>
#include <QFileInfo>

bool KVProfileManager::saveManifestMember(const QString &member, const QJsonValue &value,
                                          const QString &profileName, const QString &profilePath,
                                          const std::function<void(ProfileData &)> &setRecord)
{
    // An enciphered profile is written back in its package, the file its readers take.
    const QString manifestPath = manifestPathOf(profilePath);
    QJsonObject manifest = readProfile(manifestPath).object();
    // A missing file has size 0, so it passes and gets a new manifest holding this one member. A
    // file with nothing but "{}" is refused, as it has a size but no members.
    if (manifest.isEmpty() && QFileInfo(manifestPath).size() > 0) {
        // A damaged manifest is kept as it is rather than replaced by one member.
        qWarning().noquote() << QStringLiteral("拒绝覆盖配置文件：") + manifestPath;
        return false;
    }
    manifest.insert(member, value);
    if (!saveProfile(manifestPath, manifest))
        return false;

    // The value is already on disk here, so finding no cached record still counts as success.
    ProfileData profileData = getProfileData(profileName, profilePath);
    if (profileData.profileName.isEmpty() || profileData.profilePath.isEmpty())
        return true;
    // The document does not update the record's copied members, so setRecord must set the matching
    // one.
    profileData.doc = QJsonDocument(manifest);
    if (setRecord)
        setRecord(profileData);
    // The edits were made on a local copy and reach the cache through this call.
    addTemporaryProfileData(profileData);
    return true;
}

void KVProfileManager::saveThemeBackground(const QString &value, const QString &profileName,
                                           const QString &profilePath)
{
    // Capturing by reference is fine because the helper runs the function before it returns and
    // does not keep it.
    saveManifestMember(QStringLiteral("ThemeBackground"), value, profileName, profilePath,
                       [&value](ProfileData &record) { record.ThemeBackground = value; });
}

void KVProfileManager::saveThemeBackgroundCover(const QString &value, const QString &profileName,
                                                const QString &profilePath)
{
    saveManifestMember(QStringLiteral("ThemeBackgroundCover"), value, profileName, profilePath,
                       [&value](ProfileData &record) { record.ThemeBackgroundCover = value; });
}

void KVProfileManager::saveThemeRotateAngle(int angle, const QString &profileName, const QString &profilePath)
{
    saveManifestMember(QStringLiteral("ThemeBackgroundRotateAngle"), angle, profileName, profilePath,
                       [angle](ProfileData &record) { record.ThemeBackgroundRotateAngle = angle; });
}
