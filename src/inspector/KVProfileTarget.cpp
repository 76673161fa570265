/*
 * Finds the profile that a stored name refers to and counts a profile's pages from the data
 * KVProfileManager returns.
 */
#include "inspector/KVProfileTarget.h"

#include "profiles/KVProfileManager.h"

#include <QJsonArray>
#include <QJsonObject>

QString KVProfileTarget::storedName(const QString &folderName)
{
    QString name = folderName;
    return name.remove(QStringLiteral(".kvProfile"));
}

int KVProfileTarget::find(const QList<ProfileInformation> &profiles, const QString &target)
{
    // Without this test an empty target would match a folder named just ".kvProfile".
    if (target.isEmpty())
        return -1;
    for (int i = profiles.size() - 1; i >= 0; --i) {
        if (storedName(profiles.at(i).profileName) == target)
            return i;
    }
    return -1;
}

int KVProfileTarget::pageCount(const ProfileInformation &profile)
{
    const ProfileData data = KVProfileManager::instance()->getProfileData(profile.profileName, profile.profilePath);
    const QJsonObject pages = data.doc.object().value(QStringLiteral("Pages")).toObject();
    // Missing or mistyped members end as an empty array of size 0, which is raised to 1.
    return qMax(1, pages.value(QStringLiteral("Pages")).toArray().size());
}
