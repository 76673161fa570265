#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

ProfileData KVProfileManager::createPageProfile(const QString &device, const QString &mainProfileName,
                                                QJsonObject actions)
{
    if (mainProfileName.isEmpty() || !Utilities::isSoftwareSupportDevice(device))
        return ProfileData();
    if (!isProfileFolderName(mainProfileName)) {
        qCritical().noquote() << QStringLiteral("主配置文件夹为空的！");
        return ProfileData();
    }

    ProfileData profileData = newSubProfile(mainProfileName);
    if (profileData.profileName.isEmpty())
        return ProfileData();
    return writeSubProfile(profileData, device, actions);
}

QJsonObject KVProfileManager::getProfilePages(const QString &profileName, const QString &profilePath)
{
    return getProfileData(profileName, profilePath).doc.object().value(QLatin1String("Pages")).toObject();
}

void KVProfileManager::saveProfilePages(const QJsonObject &pages, const QString &profileName,
                                        const QString &profilePath)
{
    const qsizetype count = pages.value(QLatin1String("Pages")).toArray().size();
    pageIndexCount = count > 0 ? int(count) : 1;

    ProfileData profileData = getProfileData(profileName, profilePath);
    // Nothing to keep the pages in: neither the cache nor a file is touched.
    if (profileData.profileName.isEmpty())
        return;

    QJsonObject manifest = profileData.doc.object();
    manifest.insert(QStringLiteral("Pages"), pages);
    profileData.doc.setObject(manifest);
    addTemporaryProfileData(profileData);
    saveProfile(profileData.manifestPath, manifest);
}

bool KVProfileManager::deletePageProfile(const QString &pageName, const QString &mainProfileName)
{
    // A page goes exactly as a folder sub-profile does, with the folders its keys open.
    return deleteFolderActionProfile(pageName, mainProfileName);
}
