/*
 * Keeps the in-memory list of profiles for each device, together with a set of keys that tells
 * quickly whether a profile is already listed. List and key set must change together: an insert
 * adds to both, while an update, removal or reorder stores the new list and then rebuilds the
 * keys. Profiles bound to an application are also reported to the front application monitor when
 * they are inserted, updated or removed. The other methods read the list to propose free names,
 * test for a name or return the entries in display order.
 */
#include "profiles/KVProfileManager.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace {

// Identity is profileName plus path, so a record still matches after its display name or
// application binding has changed.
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

// Compares the display name, not profileName, exactly and with case.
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

QString KVProfileManager::manifestEntryKey(const ProfileInformation &profileInformation)
{
    // The null characters keep the parts apart: without them "ab" followed by "c" would give the
    // same key as "a" followed by "bc".
    return profileInformation.deviceUUID + QChar(0) + profileInformation.profileName + QChar(0)
           + profileInformation.profilePath;
}

void KVProfileManager::reindexManifestProfileNames()
{
    manifestProfileNameKeys.clear();
    for (auto it = manifestProfileNameList.cbegin(); it != manifestProfileNameList.cend(); ++it) {
        for (const ProfileInformation &entry : it.value()) {
            ProfileInformation listed = entry;
            // The key is built with the device the entry is filed under, whatever its own
            // deviceUUID field says, so it matches the list it stands for.
            listed.deviceUUID = it.key();
            manifestProfileNameKeys.insert(manifestEntryKey(listed));
        }
    }
}

void KVProfileManager::insertManifestProfileName(const ProfileInformation &profileInformation)
{
    // A start lists every profile through here: the entry is looked for by
    // key and appended in place.
    const QString key = manifestEntryKey(profileInformation);
    if (manifestProfileNameKeys.contains(key)) {
        qCritical().noquote() << QStringLiteral("insertManifestProfileName 已存在相同配置文件");
        return;
    }
    // Both lines are needed: a key without its entry would block later inserts, and an entry
    // without its key would let a duplicate in.
    manifestProfileNameKeys.insert(key);
    manifestProfileNameList[profileInformation.deviceUUID].append(profileInformation);

    if (isBound(profileInformation))
        MonitorDisplayFrontApplicationTool::instance(nullptr)->addMonitorApplication(profileInformation);
}

// Tries the plain default name first, then counts up from 1. With the fallback texts, a scene
// device gets "默认场景", then "场景 1", then "场景 2". The name is not reserved, so a second call returns
// the same one until an entry using it is listed.
QString KVProfileManager::getNewManifestProfileName(const QString &device)
{
    const QList<ProfileInformation> list = manifestProfileNameList.value(device);
    const bool theme = usesThemeNames(device);
    const QString base = theme ? text("DefaultTheme", QStringLiteral("默认主题"))
                               : text("DefaultScene", QStringLiteral("默认场景"));
    if (!nameTaken(list, base))
        return base;

    const QString numbered = theme ? text("Theme", QStringLiteral("主题")) : text("Scene", QStringLiteral("场景"));
    // The list is finite, so some number is free and the loop ends; gaps are reused, as the lowest
    // free number wins.
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(numbered, QString::number(n));
        if (!nameTaken(list, candidate))
            return candidate;
    }
}

// Keeps a free name as it is. If "Game" is taken, the fallback text gives "Game 的副本", and after
// that "Game 的副本 1" and so on.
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
        // Passing all three strings to one arg call replaces the markers in a single pass, so a
        // "%1" typed into the profile name stays as it is.
        const QString candidate = QStringLiteral("%1%2 %3").arg(name, copyOf, QString::number(n));
        if (!nameTaken(list, candidate))
            return candidate;
    }
}

// Writes one member to the manifest and then replaces the whole list entry with the passed record.
// The record must therefore be complete, with profileName and path unchanged, since those two find
// the entry. Returns false, with list and monitor untouched, when no entry matches or the save
// fails.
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

    // The old record is copied before it is overwritten because its binding is needed below to
    // stop the old watch.
    const ProfileInformation old = list.at(index);
    list[index] = profileInformation;
    manifestProfileNameList.insert(profileInformation.deviceUUID, list);
    reindexManifestProfileNames();

    auto *watcher = MonitorDisplayFrontApplicationTool::instance(nullptr);
    // Old and new binding are tested separately: going from an application to "*" only removes a
    // watch, going from "*" to an application only adds one.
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
    // The record carries the new display name; the profile folder keeps its name.
    updateProfileEntry(profileInformation, QStringLiteral("Name"), profileInformation.name);
}

// Removes the first matching entry from the list and touches no files. An unknown profile changes
// nothing.
void KVProfileManager::removeManifestProfileName(const ProfileInformation &profileInformation)
{
    QList<ProfileInformation> list = manifestProfileNameList.value(profileInformation.deviceUUID);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!isSameEntry(list.at(i), profileInformation))
            continue;
        list.removeAt(i);
        manifestProfileNameList.insert(profileInformation.deviceUUID, list);
        reindexManifestProfileNames();
        // The binding is taken from the passed record, so its appIdentifier has to be filled in
        // for the watch to end.
        if (isBound(profileInformation))
            MonitorDisplayFrontApplicationTool::instance(nullptr)->removeMonitorApplication(profileInformation);
        return;
    }
}

// Rebuilds the list in the order of profileNames. A name without an entry is ignored, and an entry
// whose name is not given is left out, so the argument must hold each name to be kept.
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
    reindexManifestProfileNames();
}

// Merges the saved display order with the list. With entries A, B, C and a saved order of C, X,
// the order grows to C, X, A, B; X has no entry, so the result is C, A, B.
QList<ProfileInformation> KVProfileManager::getProfileInformationList(const QString &device)
{
    const QList<ProfileInformation> list = manifestProfileNameList.value(device);
    QStringList names;
    names.reserve(list.size());
    // The first entry of each name, found by hash.
    QHash<QString, qsizetype> firstEntry;
    for (qsizetype i = 0; i < list.size(); ++i) {
        names.append(list.at(i).profileName);
        if (!firstEntry.contains(list.at(i).profileName))
            firstEntry.insert(list.at(i).profileName, i);
    }

    QStringList order = Utilities::getDisplayProfileList(KVCoreConfiguration::getSoftwareUUID(), device, names);
    QSet<QString> ordered(order.cbegin(), order.cend());
    for (const QString &name : std::as_const(names)) {
        if (!ordered.contains(name)) {
            // Marking the name as placed stops a profileName that occurs twice in the list from
            // being appended twice.
            ordered.insert(name);
            order.append(name);
        }
    }

    QList<ProfileInformation> result;
    for (const QString &name : std::as_const(order)) {
        const auto entry = firstEntry.constFind(name);
        if (entry != firstEntry.cend())
            result.append(list.at(entry.value()));
    }
    return result;
}

// Looks at the display name on the record's own device. A record that is already listed finds
// itself, and an empty name never counts as taken.
bool KVProfileManager::existedProfileName(const ProfileInformation &profileInformation)
{
    if (profileInformation.name.isEmpty())
        return false;
    return nameTaken(manifestProfileNameList.value(profileInformation.deviceUUID), profileInformation.name);
}
