/*
 * Creates, loads, copies and deletes the folders that a folder key opens, and also creates the
 * button profile of a device and deletes whole main profiles. Folders lie side by side in the
 * "profiles" directory of their main profile; nesting exists only through the ProfileUUID setting
 * of the keys, which copying and deleting follow recursively. Names are checked or resolved
 * through subProfileFolder before a path is used. What is read or written on disk is mirrored in
 * the temporary profile data, so both have to be updated when a folder appears or goes.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace {

const char *const kOpenChild = "com.brightwell.keyvane.profile.openchild";
const char *const kBackToParent = "com.brightwell.keyvane.profile.backtoparent";

// Where the back key sits in a folder, by model.
QString backKeyPosition(const QString &device)
{
    // The first string of each pair becomes the key's name in the manifest's Actions object, so it
    // must keep the "number,number" form used there.
    static const QList<QPair<QString, QStringList>> positions = {
        {QStringLiteral("0,2"),
         {"Keyvane[Q48Y6]", "Q48Y7", "Q48Y7E", "FerrixPro", "TQ-736", "PadUnitOptic48", "JolvikOne", "Vt8", "GW84",
          "JQWQ48-ARA", "JQWQ48_O", "Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387"}},
        {QStringLiteral("2,2"),
         {"Keyvane[Q48S]", "E749B", "Q48S-R", "PELTRIX-STREAM", "FerrixProY6", "VN-827", "DTX-ONE", "HW876",
          "PadUnitOptic47", "JQWQ48S-ARA", "LK-E749B", "Zt286", "Zt286E", "Zt286R", "UX402", "NH47", "DRELLI_Vt27",
          "Abrenna_Vt27"}},
        {QStringLiteral("2,0"), {"LP4IN7-3", "Vorsk-Wb2"}},
        {QStringLiteral("2,1"), {"GW79"}},
        {QStringLiteral("2,4"), {"Zt297", "Z-Orbit", "LP-5", "UX409"}},
    };
    for (const auto &position : positions) {
        // The whole model string must match, including case: "Q48S-R" gives "2,2", while "q48s-r"
        // falls through to "0,0".
        if (position.second.contains(device, Qt::CaseSensitive))
            return position.first;
    }
    return QStringLiteral("0,0");
}

QString backPicturePath()
{
    // The path starts at the executable's directory, so it does not depend on the working
    // directory.
    return QCoreApplication::applicationDirPath() + "/plugins/" + kBackToParent + ".kvPlugin/Images/btn_back@2x.png";
}

bool isFolderKey(const QJsonObject &action)
{
    return action.value(QLatin1String("UUID")).toString() == QLatin1String(kOpenChild);
}

QString folderKeyTarget(const QJsonObject &action)
{
    // Qt's JSON conversions give an empty object or string for a missing or wrongly typed value,
    // so a key without settings yields an empty name instead of failing.
    return action.value(QLatin1String("Settings")).toObject().value(QLatin1String("ProfileUUID")).toString();
}

} // namespace

// Makes a new folder profile that holds a single key, the one leading back. An empty ProfileData
// is returned when the main profile name is refused or no sub profile could be made.
ProfileData KVProfileManager::createFolderActionProfile(const QString &device, const QString &mainProfileName)
{
    if (!isProfileFolderName(mainProfileName)) {
        qCritical().noquote() << QStringLiteral("配置文件夹路径为空的！");
        return ProfileData();
    }

    ProfileData profileData = newSubProfile(mainProfileName);
    if (profileData.profileName.isEmpty())
        return ProfileData();
    // The generated name is used twice, for the copied file and in the key's state, and the two
    // must agree for the key to find its picture.
    const QString imageName = getCustomImagesName(profileData.profilePath, QStringLiteral("png"));
    const QString imagesFolder = QDir::toNativeSeparators(profileData.profilePath + "/" + "Images");
    // QFile::copy does not create directories, so the Images folder has to exist first.
    QDir().mkdir(imagesFolder);
    // A failed copy is only logged; the folder still gets its back key, as it could not be left by
    // that key otherwise.
    if (!QFile::copy(backPicturePath(), imagesFolder + QDir::separator() + imageName))
        qWarning().noquote() << QStringLiteral("无法复制文件：") + backPicturePath();

    const StatesData state(imageName, QString(), QString(), QString(), true, QString(), QString(), QString(),
                           QString(), 8, false);
    const QJsonObject backAction = prepareActionJsonObject(
        QStringLiteral("Open Folder"), {SettingsData(QStringLiteral("ProfileUUID"), QString())}, 0, state,
        QLatin1String(kBackToParent));

    return writeSubProfile(profileData, device, QJsonObject{{backKeyPosition(device), backAction}});
}

// Resolves the folder and reads its manifest if there is one. Without a manifest the result still
// carries name and paths but an empty doc, and nothing is added to the temporary data.
ProfileData KVProfileManager::loadFolderActionProfile(const QString &mainProfileName, const QString &folderName)
{
    if (!isProfileFolderName(mainProfileName) || !isProfileFolderName(folderName)) {
        qCritical().noquote() << QStringLiteral("无法识别当前配置文件");
        return ProfileData();
    }
    const QString folder = subProfileFolder(mainProfileFolder(mainProfileName), folderName);
    if (folder.isEmpty())
        return ProfileData();

    ProfileData profileData;
    profileData.profileName = folderName;
    profileData.profilePath = folder;
    profileData.manifestPath = manifestPathOf(folder);
    // Runs before the manifest is looked for, so the check and the read below see the folder after
    // the cleanup.
    removeLeftoverSaveFiles(folder);
    if (QFileInfo::exists(profileData.manifestPath)) {
        profileData.doc = readProfile(profileData.manifestPath);
        addTemporaryProfileData(profileData);
    }
    return profileData;
}

// Deletes a folder and then the folders its keys open, all within the same main profile. The
// result speaks for the named folder only; a nested folder that cannot be found does not change
// it.
bool KVProfileManager::deleteFolderActionProfile(const QString &folderName, const QString &mainProfileName)
{
    if (folderName.isEmpty() || mainProfileName.isEmpty())
        return false;
    if (!isProfileFolderName(mainProfileName)) {
        qCritical().noquote() << QStringLiteral("拒绝配置文件夹名称：") + mainProfileName;
        return false;
    }
    const QString folder = subProfileFolder(mainProfileFolder(mainProfileName), folderName);
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return false;

    // The keys must be read now, because the manifest listing the nested folders is deleted with
    // the folder.
    const ProfileData profileData = getProfileData(folderName, folder);
    Utilities::deleteFolder(folder);
    removeTemporaryProfileData(folderName, folder);

    // The folder is gone before its keys are visited, so a reference back
    // to it, or to a folder above it, finds nothing and ends there.
    const QList<ActionData> actions = ActionData::listFromProfileData(profileData);
    for (const ActionData &action : actions) {
        if (action.UUID != QLatin1String(kOpenChild))
            continue;
        const QString nested = action.Settings.value(QLatin1String("ProfileUUID")).toString();
        // The main profile stays the same at each depth, since nested folders are neighbours on
        // disk and not subdirectories of each other.
        if (!nested.isEmpty())
            deleteFolderActionProfile(nested, mainProfileName);
    }
    return true;
}

bool KVProfileManager::pasteFolderActionKVProfile(const QString &sourceMainProfilePath,
                                                  const QString &sourceFolderName,
                                                  const QString &targetMainProfilePath,
                                                  const QString &targetFolderName)
{
    // The copy starts with no ancestors; the recursion fills the list.
    return pasteFolderActionKVProfile(sourceMainProfilePath, sourceFolderName, targetMainProfilePath,
                                      targetFolderName, QStringList());
}

// Copies within the current main profile, which serves as both source and target.
bool KVProfileManager::pasteFolderActionKVProfile(const QString &sourceFolderName, const QString &targetFolderName)
{
    const QString mainPath = getCurrentMainKVProfilePath();
    if (sourceFolderName.isEmpty() || targetFolderName.isEmpty() || mainPath.isEmpty())
        return false;
    return pasteFolderActionKVProfile(mainPath, sourceFolderName, mainPath, targetFolderName, QStringList());
}

// Copies a folder depth first: each nested folder is copied under a new name before the key
// pointing to it is redirected, and the folder's own manifest is saved last. The ancestors list is
// passed by value, so it holds only the path down to this folder. If A opens B and C, and C also
// opens B, B is copied twice without being taken for a cycle; if B opened A, the copy would stop.
bool KVProfileManager::pasteFolderActionKVProfile(const QString &sourceMainProfilePath,
                                                  const QString &sourceFolderName,
                                                  const QString &targetMainProfilePath,
                                                  const QString &targetFolderName, QStringList ancestors)
{
    if (sourceMainProfilePath.isEmpty() || sourceFolderName.isEmpty() || targetMainProfilePath.isEmpty()
        || targetFolderName.isEmpty())
        return false;

    const QString sourceFolder = subProfileFolder(sourceMainProfilePath, sourceFolderName);
    const QString targetFolder = subProfileFolder(targetMainProfilePath, targetFolderName);
    if (sourceFolder.isEmpty() || targetFolder.isEmpty())
        return false;
    const QString sourceManifest = QDir::toNativeSeparators(sourceFolder + "/" + "manifest.json");
    const QString targetManifest = QDir::toNativeSeparators(targetFolder + "/" + "manifest.json");
    if (!QFileInfo::exists(sourceFolder) || !QFileInfo::exists(sourceManifest))
        return false;
    // Pasting a folder onto itself would rewrite the source.
    if (QFileInfo(sourceFolder).absoluteFilePath() == QFileInfo(targetFolder).absoluteFilePath())
        return false;

    ProfileData profileData = getProfileData(sourceFolderName, sourceFolder);
    QJsonObject manifest = profileData.doc.object();
    // A manifest that is not a JSON object also ends up empty here, so nothing is copied from it.
    if (manifest.isEmpty())
        return false;

    // The folder adds itself before its keys are visited, so a key that opens its own folder is
    // caught too.
    ancestors.append(sourceFolderName);
    // Keys of these kinds carry an Actions array of their own, whose entries need new ids as well.
    static const QStringList nestingKinds = {
        QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup"),
        QStringLiteral("com.brightwell.keyvane.multiactions.random"),
        QStringLiteral("com.brightwell.keyvane.multiactions.routine"),
    };

    QJsonObject actions = manifest.value(QLatin1String("Actions")).toObject();
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        QJsonObject action = it.value().toObject();
        // The copy exists beside the original, so each key gets its own ActionID instead of
        // sharing one.
        action.insert(QStringLiteral("ActionID"), getTheUniqueActionID());
        if (isFolderKey(action)) {
            const QString nested = folderKeyTarget(action);
            if (ancestors.contains(nested)) {
                qCritical().noquote() << QStringLiteral("文件夹引用自身或上级文件夹：") + nested;
                return false;
            }
            // A name that cannot be followed fails before any folder is made for it.
            if (subProfileFolder(sourceMainProfilePath, nested).isEmpty())
                return false;
            // Without a current main profile the new folder would land in the profile root.
            const QString currentMain = getCurrentMainKVProfileName();
            if (currentMain.isEmpty())
                return false;
            const QString newName = getNewKVProfileName(currentMain);
            if (newName.isEmpty())
                return false;
            if (!pasteFolderActionKVProfile(sourceMainProfilePath, nested, targetMainProfilePath, newName,
                                            ancestors)) {
                // A failed copy stops before filling its folder: take the empty folder back.
                QDir().rmdir(QDir::toNativeSeparators(mainProfileFolder(currentMain) + "/profiles/" + newName));
                return false;
            }
            QJsonObject settings = action.value(QLatin1String("Settings")).toObject();
            // The copied key must open the copied folder; with the old name, changes made through
            // the copy would land in the source folder.
            settings.insert(QStringLiteral("ProfileUUID"), newName);
            action.insert(QStringLiteral("Settings"), settings);
        } else if (nestingKinds.contains(action.value(QLatin1String("UUID")).toString())) {
            QJsonArray items = action.value(QLatin1String("Actions")).toArray();
            // Goes one level deep: the entries receive new ids, but their own contents are not
            // followed.
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                item.insert(QStringLiteral("ActionID"), getTheUniqueActionID());
                items.replace(i, item);
            }
            action.insert(QStringLiteral("Actions"), items);
        }
        // QJsonObject hands out copies, so the changed action has to be stored back, just as the
        // settings and items were above.
        it.value() = action;
    }
    manifest.insert(QStringLiteral("Actions"), actions);

    // The files are copied before the manifest is saved, so the version with the new ids and
    // folder names is the one that remains in the target.
    Utilities::copyDirectoryFiles(sourceFolder, targetFolder, false);
    if (!saveProfile(targetManifest, manifest))
        return false;

    // The loaded data is reused for the copy, so name, both paths and doc must all be switched to
    // the target before it is stored.
    profileData.profileName = targetFolderName;
    profileData.profilePath = targetFolder;
    profileData.manifestPath = targetManifest;
    profileData.doc = QJsonDocument(manifest);
    addTemporaryProfileData(profileData);
    return true;
}

// Creates or reopens the button profile of a device, one per device string: "Q48S-R" gives the
// folder "btn_Q48S-R". An unsupported device or a missing root folder gives an empty ProfileData.
ProfileData KVProfileManager::createBtnProfile(const QString &device, const QString &serialNumber)
{
    if (!Utilities::isSoftwareSupportDevice(device))
        return ProfileData();

    const QString root = Utilities::getKeyvaneProfilePath();
    // QDir::mkdir makes one level only, so the root must exist before the profile folder is
    // created in it.
    if (!QFileInfo::exists(root) && !QDir().mkdir(root)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") + root;
        return ProfileData();
    }

    ProfileData profileData;
    profileData.profileName = QStringLiteral("btn_%1").arg(device);
    profileData.profilePath = QDir::toNativeSeparators(root + "/" + profileData.profileName);
    if (!QFileInfo::exists(profileData.profilePath) && !QDir().mkdir(profileData.profilePath)) {
        qCritical().noquote() << QStringLiteral("无法创建文件夹：") + profileData.profilePath;
        return profileData;
    }

    const QString manifestPath = QDir::toNativeSeparators(profileData.profilePath + "/" + "manifest.json");
    removeLeftoverSaveFiles(profileData.profilePath);
    if (!QFileInfo::exists(manifestPath)) {
        const QJsonDocument document(QJsonObject{
            {QStringLiteral("Actions"), QJsonObject()},
            {QStringLiteral("DeviceModel"), QStringLiteral("btn")},
            {QStringLiteral("DeviceUUID"), QString()},
        });
        // manifestPath is set only after the save, so on this failure the result has a name and a
        // folder but no manifest path.
        if (!saveProfile(manifestPath, document))
            return profileData;
        profileData.manifestPath = manifestPath;
        profileData.DeviceModel = QStringLiteral("btn");
        profileData.DeviceSerialNumber = serialNumber;
        profileData.Version = QStringLiteral("1.0");
        insertManifestProfileName(ProfileInformation(profileData.profileName, profileData.profilePath, QString(),
                                                     QString(), QString(), QString()));
        profileData.doc = document;
        addTemporaryProfileData(profileData);
        return profileData;
    }

    qCritical().noquote() << QStringLiteral("文件已经存在：") + manifestPath;
    profileData.manifestPath = manifestPath;
    // An existing manifest is read and kept, so the keys already stored in it survive another
    // call.
    profileData.doc = readProfile(manifestPath);
    if (!profileData.doc.isEmpty())
        profileData.DeviceModel = profileData.doc.object().value(QLatin1String("DeviceModel")).toString();
    addTemporaryProfileData(profileData);
    return profileData;
}

// Removes a main profile with all the folders below it. Returns false for an empty or refused name
// and when the folder does not exist. The device's profile list is not changed here;
// removeManifestProfileName does that.
bool KVProfileManager::deleteProfile(const QString &profileName)
{
    if (profileName.isEmpty())
        return false;
    if (!isProfileFolderName(profileName)) {
        qCritical().noquote() << QStringLiteral("拒绝配置文件夹名称：") + profileName;
        return false;
    }
    const QString folder = mainProfileFolder(profileName);
    if (!QFileInfo::exists(folder))
        return false;

    const QString profilesFolder = QDir::toNativeSeparators(folder + "/" + "profiles");
    // The sub folders are listed while they still exist, because their names are needed to drop
    // their temporary data one by one.
    const QStringList subFolders = QDir(profilesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &subFolder : subFolders)
        removeTemporaryProfileData(subFolder, QDir::toNativeSeparators(profilesFolder + "/" + subFolder));
    removeTemporaryProfileData(profileName, folder);

    Utilities::deleteFileOrFolder(folder);
    return true;
}
