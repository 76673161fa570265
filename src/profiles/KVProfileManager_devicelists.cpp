#include "profiles/KVProfileManager.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"

#include <QDir>

namespace {

bool isSameEntry(const ProfileInformation &a, const ProfileInformation &b)
{
    return a.profileName == b.profileName && a.profilePath == b.profilePath;
}

// Only profiles bound to an application are watched; "*" is the default.
bool isBound(const ProfileInformation &profileInformation)
{
    return !profileInformation.appIdentifier.isEmpty() && profileInformation.appIdentifier != QLatin1String("*");
}

bool usesThemeNames(const QString &device)
{
    return device == QLatin1String("Keyvane[Q75]") || device == QLatin1String("CAVOLO_HOME");
}

bool nameTaken(const QList<ProfileInformation> &list, const QString &name)
{
    for (const ProfileInformation &entry : list) {
        if (entry.name == name)
            return true;
    }
    return false;
}

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QLatin1String(key), defaultText, QString());
}

} // namespace

void KVProfileManager::insertManifestProfileName(const ProfileInformation &profileInformation)
{
    QList<ProfileInformation> list = manifestProfileNameList.value(profileInformation.deviceUUID);
    for (const ProfileInformation &entry : std::as_const(list)) {
        if (isSameEntry(entry, profileInformation)) {
            qCritical().noquote() << QStringLiteral("insertManifestProfileName 已存在相同配置文件");
            return;
        }
    }
    list.append(profileInformation);
    manifestProfileNameList.insert(profileInformation.deviceUUID, list);

    if (isBound(profileInformation))
        MonitorDisplayFrontApplicationTool::instance(nullptr)->addMonitorApplication(profileInformation);
}

QString KVProfileManager::getNewManifestProfileName(const QString &device)
{
    const QList<ProfileInformation> list = manifestProfileNameList.value(device);
    const bool theme = usesThemeNames(device);
    const QString base = theme ? text("DefaultTheme", QStringLiteral("默认主题"))
                               : text("DefaultScene", QStringLiteral("默认场景"));
    if (!nameTaken(list, base))
        return base;

    const QString numbered = theme ? text("Theme", QStringLiteral("主题")) : text("Scene", QStringLiteral("场景"));
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(numbered, QString::number(n));
        if (!nameTaken(list, candidate))
            return candidate;
    }
}

QString KVProfileManager::getNewManifestProfileCopyName(const QString &device, const QString &name)
{
    const QList<ProfileInformation> list = manifestProfileNameList.value(device);
    if (!name.isEmpty() && !nameTaken(list, name))
        return name;

    const QString copyOf = text("ACopyOf", QStringLiteral(" 的副本"));
    const QString copy = name + copyOf;
    if (!nameTaken(list, copy))
        return copy;

    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1%2 %3").arg(name, copyOf, QString::number(n));
        if (!nameTaken(list, candidate))
            return candidate;
    }
}

bool KVProfileManager::updateProfileEntry(const ProfileInformation &profileInformation, const QString &member,
                                          const QJsonValue &value)
{
    QList<ProfileInformation> list = manifestProfileNameList.value(Utilities::getCurrentDevice());
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (isSameEntry(list.at(i), profileInformation)) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    // The list follows the manifest only once the manifest holds the change.
    if (!saveManifestMember(member, value, profileInformation.profileName, profileInformation.profilePath, {}))
        return false;

    const ProfileInformation old = list.at(index);
    list[index] = profileInformation;
    manifestProfileNameList.insert(profileInformation.deviceUUID, list);

    auto *watcher = MonitorDisplayFrontApplicationTool::instance(nullptr);
    if (isBound(old))
        watcher->removeMonitorApplication(old);
    if (isBound(profileInformation))
        watcher->addMonitorApplication(profileInformation);
    return true;
}

bool KVProfileManager::saveProfileAppIdentifier(const ProfileInformation &profileInformation)
{
    return updateProfileEntry(profileInformation, QStringLiteral("AppIdentifier"), profileInformation.appIdentifier);
}

void KVProfileManager::renameManifestProfileName(const ProfileInformation &profileInformation)
{
    updateProfileEntry(profileInformation, QStringLiteral("Name"), profileInformation.name);
}

void KVProfileManager::removeManifestProfileName(const ProfileInformation &profileInformation)
{
    QList<ProfileInformation> list = manifestProfileNameList.value(profileInformation.deviceUUID);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!isSameEntry(list.at(i), profileInformation))
            continue;
        list.removeAt(i);
        manifestProfileNameList.insert(profileInformation.deviceUUID, list);
        if (isBound(profileInformation))
            MonitorDisplayFrontApplicationTool::instance(nullptr)->removeMonitorApplication(profileInformation);
        return;
    }
}

void KVProfileManager::updateOrderdeviceUUIDManifestProfileNameList(const QString &device,
                                                                    QList<QString> &profileNames)
{
    const QList<ProfileInformation> old = manifestProfileNameList.value(device);
    QList<ProfileInformation> ordered;
    for (const QString &name : std::as_const(profileNames)) {
        for (const ProfileInformation &entry : old) {
            if (entry.profileName == name)
                ordered.append(entry);
        }
    }
    manifestProfileNameList.insert(device, ordered);
}

QList<ProfileInformation> KVProfileManager::getProfileInformationList(const QString &device)
{
    const QList<ProfileInformation> list = manifestProfileNameList.value(device);
    QStringList names;
    for (const ProfileInformation &entry : list)
        names.append(entry.profileName);

    QStringList order = Utilities::getDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), device, names);
    for (const QString &name : std::as_const(names)) {
        if (!order.contains(name))
            order.append(name);
    }

    QList<ProfileInformation> result;
    for (const QString &name : std::as_const(order)) {
        for (const ProfileInformation &entry : list) {
            if (entry.profileName == name) {
                result.append(entry);
                break;
            }
        }
    }
    return result;
}

bool KVProfileManager::existedProfileName(const ProfileInformation &profileInformation)
{
    if (profileInformation.name.isEmpty())
        return false;
    return nameTaken(manifestProfileNameList.value(profileInformation.deviceUUID), profileInformation.name);
}
