/*
 * Turns profile folders on disk into ProfileData and repairs their manifests on the way. An
 * ordinary load reads the manifest, mends its page list, moves a built-in scene name to the
 * current language, caches the result with addTemporaryProfileData and then loads the
 * sub-profiles. The import loads work on folders that have been given, or are now given, a new
 * name, so they also rewrite the references inside the manifest that still use the old one. Folder
 * names are checked with isProfileFolderName before a path is built from them, and a ProfileData
 * with an empty profileName is the sign of failure.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "profiles/KVManifestValidator.h"
#include "profiles/KVProfileFolderLook.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// UUID of the action whose Settings hold a ProfileUUID, the folder name of the sub-profile it
// opens. Only these actions have their links rewritten when a sub-profile is imported.
const char *const kOpenChild = "com.brightwell.keyvane.profile.openchild";

// The key is looked up in the language tables, while defaultText is handed along as the default
// when the current language's name is asked for. The text is UTF-8 and must go through
// QString::fromUtf8; the keys are plain Latin-1.
struct SceneName
{
    const char *key;
    const char *defaultText;
};

// Searched in this order.
const SceneName kSceneNames[] = {
    {"DefaultScene", "默认场景"},
    {"MessageBoardScene", "信息看板"},
    {"PopularWebsiteScene", "常用网站"},
    {"WindowsControlScene", "WINDOWS 控制"},
    {"MacControlScene", "Mac控制"},
    {"TouchbarScene", "Touchbar"},
    {"MusicConsoleScene", "音乐控制台"},
    {"LiveOBSControlScene", "直播 OBS 控制"},
};

// Whether a profile name is a built-in scene's name in some language. The
// names are gathered once for the language tables they come from (kept as a
// shared copy, so any change to the tables gathers them again): a start asks
// this of every profile, and most names are none of them.
bool mayBeSceneName(const QString &name)
{
    // These statics live for the whole run and are shared by all callers, so they are only touched
    // while the lock below is held.
    static QMutex mutex;
    static QHash<QString, QHash<QString, QString>> tables;
    static QStringList codes;
    static QSet<QString> names;
    static bool gathered = false;

    const LanguageUtilities *language = LanguageUtilities::instance();
    const QMutexLocker lock(&mutex);
    // isSharedWith compares the internal data, not the contents, so this test stays cheap however
    // large the tables are. It works because the copies kept here force a detach when the
    // originals are written to. The gathered flag covers the first call, when empty containers on
    // both sides could already count as shared.
    if (!gathered || !language->translations.isSharedWith(tables) || !language->languageCodes.isSharedWith(codes)) {
        tables = language->translations;
        codes = language->languageCodes;
        names.clear();
        for (const QString &code : std::as_const(codes)) {
            const auto table = tables.constFind(code);
            if (table == tables.cend())
                continue;
            for (const SceneName &scene : kSceneNames) {
                // A missing key gives an empty text. It is kept out of the set, or a profile
                // without a name would pass for a scene.
                const QString text = table->value(QLatin1String(scene.key));
                if (!text.isEmpty())
                    names.insert(text);
            }
        }
        gathered = true;
    }
    return names.contains(name);
}

// Overwrites the fields without looking at what they held: a member that is missing or of another
// type becomes an empty string, or 0 for the angle. An angle stored as the number 90 gives 90, but
// stored as the text "90" it gives 0.
void takeManifestMembers(ProfileData &profileData, const QJsonObject &manifest)
{
    auto text = [&manifest](const char *key) { return manifest.value(QLatin1String(key)).toString(); };
    profileData.DeviceModel = text("DeviceModel");
    profileData.DeviceUUID = text("DeviceUUID");
    profileData.Name = text("Name");
    profileData.Version = text("Version");
    profileData.ThemeBackground = text("ThemeBackground");
    profileData.ThemeBackgroundCover = text("ThemeBackgroundCover");
    profileData.ThemeBackgroundRotateAngle = manifest.value(QLatin1String("ThemeBackgroundRotateAngle")).toInt();
}

// Only string entries can match, so a number 1 in the array is not found by the text "1".
bool containsText(const QJsonArray &array, const QString &text)
{
    for (const QJsonValue &value : array) {
        if (value.isString() && value.toString() == text)
            return true;
    }
    return false;
}

// Sub-folders of a profile's "profiles" folder that hold sub-profiles, as the
// file system lists them.
QStringList subProfileFolderNames(const QString &profilePath)
{
    QStringList names;
    const QDir folder(QDir::toNativeSeparators(profilePath + "/" + "profiles"));
    if (!folder.exists())
        return names;
    // Unsorted leaves the order to the file system, so callers must not count on one.
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // The suffix test is case-sensitive and looks at the whole path, but the bare folder name
        // is returned, which is what the sub-profile calls take.
        if (entry.absoluteFilePath().endsWith(QLatin1String(".kvProfile")))
            names.append(entry.fileName());
    }
    return names;
}

} // namespace

void KVProfileManager::loadSubProfiles(const ProfileData &profileData)
{
    // The names are listed before the first load, so folders that appear or vanish during the loop
    // do not change what it walks over.
    const QStringList names = subProfileFolderNames(profileData.profilePath);
    for (const QString &name : names)
        loadFolderActionProfile(profileData.profileName, name);
}

ProfileData KVProfileManager::loadProfile(const QString &profileName)
{
    // Checked first, because the name becomes part of a path. The empty ProfileData tells the
    // caller that nothing was loaded.
    if (!isProfileFolderName(profileName)) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件");
        return ProfileData();
    }
    return loadProfile(profileName, KVProfileFolderLook::of(mainProfileFolder(profileName)));
}

// Gives one entry per name, in the order asked for. For the names A, bad, C the folders are A's
// path, an empty string and C's path; entry 1 becomes an empty ProfileData and entry 2 still finds
// its own look at index 2.
QList<ProfileData> KVProfileManager::loadProfiles(const QStringList &profileNames)
{
    QStringList folders;
    folders.reserve(profileNames.size());
    for (const QString &name : profileNames)
        folders.append(isProfileFolderName(name) ? mainProfileFolder(name) : QString());
    // The empty placeholders are passed on too, since the loop below pairs names, folders and
    // looks by index and needs one look per folder.
    const QList<KVProfileFolderLook> looks = KVProfileFolderLook::readAll(folders);

    QList<ProfileData> profiles;
    profiles.reserve(profileNames.size());
    for (qsizetype i = 0; i < profileNames.size(); ++i) {
        if (folders.at(i).isEmpty()) {
            qCritical().noquote() << QStringLiteral("无法识别当前配置文件");
            profiles.append(ProfileData());
            continue;
        }
        profiles.append(loadProfile(profileNames.at(i), looks.at(i)));
    }
    return profiles;
}

// Relies on what the look already found out about the folder (kind of manifest, its content,
// leftovers, sub-profiles) instead of asking the disk again, so the look must belong to this
// profile's folder and be recent.
ProfileData KVProfileManager::loadProfile(const QString &profileName, const KVProfileFolderLook &look)
{
    ProfileData profileData;
    profileData.profileName = profileName;
    profileData.profilePath = look.folder;
    // The file name chosen here also decides how later saves work, because saveProfile picks its
    // way of writing by the ".loadingPackage" ending.
    profileData.manifestPath = QDir::toNativeSeparators(
        look.folder + "/" + (look.enciphered ? QStringLiteral("manifest.loadingPackage") : QStringLiteral("manifest.json")));
    removeLeftoverSaveFiles(profileData.profilePath, look.leftovers);

    // Without a manifest the document stays empty and nothing is cached for this profile, but its
    // names and paths are still returned and its sub-profiles still loaded. A plain manifest the
    // look could not read is passed on as an empty object, which lets readProfile log a damaged
    // file.
    if (look.enciphered || look.plainManifest) {
        profileData.doc = look.enciphered     ? readProfile(profileData.manifestPath)
                          : look.manifestRead ? readProfile(profileData.manifestPath, look.manifest)
                                              : readProfile(profileData.manifestPath, QJsonObject());
        // This is a copy. Each repair below has to go back into the document with setObject before
        // it is saved, or it would be lost.
        QJsonObject manifest = profileData.doc.object();
        takeManifestMembers(profileData, manifest);

        // A page list whose current page is missing starts again at the main profile.
        QJsonObject pages = manifest.value(QLatin1String("Pages")).toObject();
        if (!pages.isEmpty()) {
            const QString current = pages.value(QLatin1String("Current")).toString();
            QJsonArray list = pages.value(QLatin1String("Pages")).toArray();
            // With profile A, Current X and Pages [B, C], the result is Current A and Pages [A,
            // C]: only the first entry is given up and the others stay. A Current that is in the
            // list leaves the manifest untouched and unsaved.
            if (current.isEmpty() || !containsText(list, current)) {
                pages.insert(QStringLiteral("Current"), profileName);
                // replace needs an existing index 0, so an empty list has to be appended to
                // instead.
                if (list.isEmpty())
                    list.append(profileName);
                else
                    list.replace(0, profileName);
                pages.insert(QStringLiteral("Pages"), list);
                manifest.insert(QStringLiteral("Pages"), pages);
                profileData.doc.setObject(manifest);
                saveProfileData(profileData);
            }
        }

        // A built-in scene name follows the current language.
        const bool scene = mayBeSceneName(profileData.Name);
        for (const SceneName &builtIn : kSceneNames) {
            if (!scene)
                break;
            const QString key = QLatin1String(builtIn.key);
            if (!Utilities::isSceneNameExist(key, profileData.Name))
                continue;
            const QString localName =
                Utilities::getCurrentLanguageSceneName(key, QString::fromUtf8(builtIn.defaultText));
            // A name that already fits does not end the search; the loop goes on to the next
            // scene. It ends at the first rename, so at most one save happens here.
            if (localName == profileData.Name)
                continue;
            profileData.Name = localName;
            manifest.insert(QStringLiteral("Name"), localName);
            profileData.doc.setObject(manifest);
            saveProfile(profileData.manifestPath, profileData.doc);
            break;
        }

        // Comes after the repairs so that the cached copy holds the same pages and name as the
        // manifest.
        addTemporaryProfileData(profileData);
    }

    if (look.subProfiles)
        loadSubProfiles(profileData);
    return profileData;
}

ProfileData KVProfileManager::loadImportedProfile(const QString &profileName)
{
    return loadImportedProfile(profileName, nullptr);
}

// The folder already has its new name here, while the manifest inside may still refer to the old
// one. The problem text may be null and is filled only for a bad folder name or a refused
// manifest; a folder without a manifest comes back with names and paths set, and the caller has to
// test for the file itself.
ProfileData KVProfileManager::loadImportedProfile(const QString &profileName, QString *problem)
{
    ProfileData profileData;
    if (!isProfileFolderName(profileName)) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件");
        if (problem)
            *problem = QStringLiteral("Not a profile folder name");
        return profileData;
    }
    profileData.profileName = profileName;
    profileData.profilePath = mainProfileFolder(profileName);
    profileData.manifestPath = manifestPathOf(profileData.profilePath);
    removeLeftoverSaveFiles(profileData.profilePath);

    if (QFileInfo::exists(profileData.manifestPath)) {
        // A manifest the program can not use is left as it is.
        QString refusal;
        // Has to run before readProfile, which may write a migrated manifest back and so change a
        // file that is then refused.
        if (!KVManifestValidator::readFolder(profileData.profilePath, nullptr, &refusal)) {
            qCritical().noquote() << "Refused the manifest of" << profileData.profilePath + ":" << refusal;
            if (problem)
                *problem = refusal;
            // A fresh ProfileData is returned because profileData already carries a name and would
            // look like a successful load.
            return ProfileData();
        }
        QJsonObject manifest = readProfile(profileData.manifestPath).object();
        takeManifestMembers(profileData, manifest);

        // The first page is the main profile itself, now under its new name.
        QJsonObject pages = manifest.value(QLatin1String("Pages")).toObject();
        if (!pages.isEmpty()) {
            QJsonArray list = pages.value(QLatin1String("Pages")).toArray();
            if (!list.isEmpty()) {
                const QString current = pages.value(QLatin1String("Current")).toString();
                // Must run before the first entry is replaced, as it compares with the old name.
                // With Pages [Old, P2] and Current Old, both the first page and Current become the
                // new name; with Current P2 only the first page changes.
                if (current.isEmpty() || !containsText(list, current) || current == list.at(0).toString())
                    pages.insert(QStringLiteral("Current"), profileName);
                list.replace(0, profileName);
                pages.insert(QStringLiteral("Pages"), list);
            }
            manifest.insert(QStringLiteral("Pages"), pages);
        }

        profileData.doc = QJsonDocument(manifest);
        saveProfile(profileData.manifestPath, profileData.doc);
        addTemporaryProfileData(profileData);
    }

    // Sub-profiles keep the folder names they came with, and they are loaded even when the main
    // folder has no manifest.
    loadSubProfiles(profileData);
    return profileData;
}

ProfileData KVProfileManager::loadImportedFolderActionProfile(const QString &mainProfileName,
                                                              const QString &presentName, const QString &newName)
{
    // An empty chain of ancestors marks this as the outermost folder of the import.
    return loadImportedFolderActionProfile(mainProfileName, presentName, newName, QStringList());
}

// Moves one sub-profile to a new folder name, gives its actions new IDs, draws new names for the
// folders its actions open and then calls itself for each of those. The ancestors are passed by
// value, so every branch has its own chain and two siblings may open the same folder without being
// taken for a loop.
ProfileData KVProfileManager::loadImportedFolderActionProfile(const QString &mainProfileName,
                                                              const QString &presentName, const QString &newName,
                                                              QStringList ancestors)
{
    if (!isProfileFolderName(mainProfileName) || !isProfileFolderName(presentName)
        || !isProfileFolderName(newName)) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件");
        return ProfileData();
    }
    // Source and target both lie directly under the main profile. Nesting exists only in the links
    // between manifests, not in the paths, which is why deeper levels use the same mainFolder.
    const QString mainFolder = mainProfileFolder(mainProfileName);
    const QString sourceFolder = subProfileFolder(mainFolder, presentName);
    const QString targetFolder = subProfileFolder(mainFolder, newName);
    if (sourceFolder.isEmpty() || targetFolder.isEmpty())
        return ProfileData();

    // The present folder goes only once everything is safely in the new one.
    if (!Utilities::copyDirectoryFiles(sourceFolder, targetFolder, true)) {
        qCritical().noquote() << QStringLiteral("无法复制文件夹：") + sourceFolder;
        return ProfileData();
    }
    Utilities::deleteDir(sourceFolder);
    removeLeftoverSaveFiles(targetFolder);

    ProfileData profileData;
    profileData.profileName = newName;
    profileData.profilePath = targetFolder;
    profileData.manifestPath = manifestPathOf(targetFolder);
    // A folder without a manifest has been moved by now but holds no links to follow, so it is
    // returned without being cached.
    if (!QFileInfo::exists(profileData.manifestPath))
        return profileData;

    // Added before the actions are walked, so that a folder opening itself is caught too. The
    // chain holds old names because the links still use them: if A opens B and B opens A, the work
    // on B has the chain [A, B] and the link back to A is logged and left as written.
    ancestors.append(presentName);
    QJsonObject manifest = readProfile(profileData.manifestPath).object();
    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    // Maps old folder names to new ones. Two actions that open the same folder get the same
    // target, so the folder is moved once and both links stay in step.
    QMap<QString, QString> renamed;
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        QJsonObject action = it.value().toObject();
        action.insert(QStringLiteral("ActionID"), getTheUniqueActionID());
        if (action.value(QLatin1String("UUID")).toString() == QLatin1String(kOpenChild)) {
            QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
            const QString nested = settings.value(QLatin1String("ProfileUUID")).toString();
            if (ancestors.contains(nested)) {
                qCritical().noquote() << QStringLiteral("文件夹引用自身或上级文件夹：") + nested;
            } else if (!subProfileFolder(mainFolder, nested).isEmpty()) {
                QString target = renamed.value(nested);
                if (target.isEmpty()) {
                    target = getNewKVProfileName(mainProfileName);
                    // No name could be drawn. The manifest is saved only after the loop, so the
                    // links on disk still name the old folders, and those have not been moved yet.
                    // rmdir deletes nothing but empty folders.
                    if (target.isEmpty()) {
                        // Folders drawn for this manifest are still empty: take them back.
                        for (const QString &drawn : std::as_const(renamed))
                            QDir().rmdir(subProfileFolder(mainFolder, drawn));
                        return ProfileData();
                    }
                    renamed.insert(nested, target);
                }
                settings.insert(QStringLiteral("ProfileUUID"), target);
                action.insert(QStringLiteral("Settings"), settings);
            }
        }
        // The action is a copy and has to be stored back. Assigning through the iterator changes
        // no keys, so the walk over the object stays valid.
        it.value() = action;
    }
    manifest.insert(QStringLiteral("Actions"), actions);
    profileData.doc = QJsonDocument(manifest);
    saveProfile(profileData.manifestPath, profileData.doc);
    addTemporaryProfileData(profileData);

    // Listed once before the recursion, which itself adds and removes folders here. Links to
    // folders that are not on disk find no entry and start no move, and newly drawn folders are
    // passed over because only old names are keys in the map.
    const QStringList present = subProfileFolderNames(mainFolder);
    for (const QString &name : present) {
        if (renamed.contains(name))
            loadImportedFolderActionProfile(mainProfileName, name, renamed.value(name), ancestors);
    }
    return profileData;
}
