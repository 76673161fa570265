/*
 * Imports profile packages into new profile folders and exports profile folders as packages. An
 * import copies the package next to a newly named folder, lets ZipManager unpack it there and
 * finishes in the signal handlers, where the profile is loaded, renamed and registered, or all of
 * it removed. Because the work ends in those handlers, the returned bool only says whether it was
 * started; the outcome comes with sigImportProfileFinished or sigExportProfileFinished. Imports
 * started for a device reset are also counted, and a restart is requested when the last one is
 * done.
 */
#include "profiles/KVProfileManager.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/ZipManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMetaMethod>

namespace {

// The text after the file name's last dot decides; the case must match.
bool isProfilePackageName(const QString &path)
{
    // Only the file name is searched, so a dot in a folder name does not count. For "desk.v2.zip"
    // the suffix is "zip", which is refused.
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = fileName.mid(dot + 1);
    return suffix == QLatin1String("keyvaneProfile") || suffix == QLatin1String("borvikdeckProfile");
}

} // namespace

bool KVProfileManager::importProfile(const QString &path)
{
    return startPackageImport(path, false, false);
}

bool KVProfileManager::importProfile(const QString &path, bool removeSource)
{
    // This overload only serves imports that take the source away. With false it does nothing and
    // reports failure; the one-argument overload imports and keeps the source.
    if (!removeSource)
        return false;
    return startPackageImport(path, true, false);
}

// When a check here fails it returns false and emits no signal, so the caller has to handle that
// itself. After true, exactly the handlers below report the result.
bool KVProfileManager::startPackageImport(const QString &path, bool removeSource, bool deviceReset)
{
    if (path.isEmpty()) {
        qCritical().noquote() << QStringLiteral("需要导入的配置文件路径为空");
        return false;
    }
    if (!QFileInfo::exists(path))
        return false;
    if (!isProfilePackageName(path))
        return false;

    // An empty name would unpack into the profile root itself.
    const QString newName = getNewKVProfileName(QString());
    if (newName.isEmpty()) {
        qCritical().noquote() << "Profile import stopped: no new profile folder for" << path;
        return false;
    }
    const QString root = Utilities::getKeyvaneProfilePath();
    const QString destination = root + "/" + newName;
    // For a new name N the package becomes N.zip beside the folder N. Unpacking works from this
    // copy and no longer needs the source.
    const QString packageCopy = destination + ".zip";
    if (!Utilities::copyFileToPath(QFileInfo(path).absoluteFilePath(), packageCopy, true))
        return false;
    // Comes after the copy has succeeded, or a failed copy would cost the user the only package.
    if (removeSource && QFileInfo::exists(path))
        QFile::remove(path);

    // The manager is the parent, so it cleans up if no handler ever runs. The handlers use
    // deleteLater because they are called from a signal of this very object, which must outlive
    // the call.
    auto *zipManager = new ZipManager(ZipManager::LibraryQuaZip, this);
    connect(zipManager, &ZipManager::unPackageProgress, this, [](const QString &, const QString &) {});
    connect(zipManager, &ZipManager::unPackageError, this,
            [this, zipManager, path, root, newName, packageCopy, deviceReset](const QString &message) {
                // A refused or broken package leaves nothing behind.
                Utilities::deleteFileOrFolder(root + "/" + newName);
                Utilities::deleteFile(packageCopy);
                // A failed package counts as done as well, or the restart would wait forever for
                // it. The count goes up before the signal is emitted, so listeners already see the
                // new value, and the restart is asked for only after they have been told.
                if (deviceReset)
                    ++importDone;
                emit sigImportProfileFinished(path, false, message);
                if (deviceReset)
                    restartAfterReimport();
                zipManager->deleteLater();
            });
    connect(zipManager, &ZipManager::unPackageFinish, this,
            [this, zipManager, path, root, newName, packageCopy, deviceReset](const QString &,
                                                                              const QString &folderName) {
                if (deviceReset)
                    ++importDone;
                QString message;
                const bool imported =
                    finishPackageImport(root, newName, folderName, packageCopy, !deviceReset, &message);
                emit sigImportProfileFinished(path, imported, message);
                if (deviceReset)
                    restartAfterReimport();
                zipManager->deleteLater();
            });
    // Started last, with the handlers already connected, so that an early error or finish is not
    // missed.
    zipManager->unPackage(packageCopy, destination, QByteArray(), QString(), true);
    return true;
}

// Returns true only when the profile is loaded, saved under its new name and registered. On
// failure the folder and the package copy are removed and message gives the reason; message must
// not be null.
bool KVProfileManager::finishPackageImport(const QString &root, const QString &newName, const QString &folderName,
                                           const QString &packageCopy, bool announce, QString *message)
{
    // The package must have unpacked into the new folder itself, and hold a
    // usable manifest; anything else is removed again.
    ProfileData profileData;
    QString problem;
    // With another folder name, profileData stays empty and so does problem, which leads to the
    // general message below.
    if (folderName == newName)
        profileData = loadImportedProfile(folderName, &problem);
    // A refused load gives empty names. A folder without a manifest gives full names but no file
    // at manifestPath, so the file has to be tested as well.
    if (profileData.profileName.isEmpty() || profileData.profilePath.isEmpty()
        || !QFileInfo::exists(profileData.manifestPath)) {
        // A load that got as far as a name may have left something in the cache, which must not
        // outlive the folder.
        if (!profileData.profileName.isEmpty())
            removeTemporaryProfileData(profileData);
        Utilities::deleteFileOrFolder(root + "/" + newName);
        Utilities::deleteFile(packageCopy);
        *message = problem.isEmpty() ? QStringLiteral("The package holds no profile")
                                     : QStringLiteral("The package holds no usable profile: ") + problem;
        qCritical().noquote() << "Profile import failed:" << *message << newName;
        return false;
    }

    ProfileInformation information;
    information.profileName = profileData.profileName;
    information.profilePath = profileData.profilePath;
    information.deviceUUID = profileData.DeviceUUID;
    // Worked out once and then used for the information, the manifest and the cached data, which
    // have to agree on the name.
    information.name = getNewManifestProfileCopyName(profileData.DeviceUUID, profileData.Name);
    information.appIdentifier = QString();

    // An imported profile is never bound to an application; the cached copy
    // follows the manifest so a later save does not bring the binding back.
    QJsonObject manifest = profileData.doc.object();
    manifest.insert(QStringLiteral("AppIdentifier"), QString());
    manifest.insert(QStringLiteral("Name"), information.name);
    profileData.Name = information.name;
    profileData.doc = QJsonDocument(manifest);
    saveProfile(profileData.manifestPath, manifest);
    // loadImportedProfile cached the profile with its old name and binding; this puts the finished
    // version there.
    addTemporaryProfileData(profileData);

    insertManifestProfileName(information);
    // Listeners are told only when the profile belongs to the device in use. For another device it
    // is registered all the same.
    if (announce && Utilities::getCurrentDevice() == profileData.DeviceUUID)
        emit sigImportProfile(profileData.DeviceUUID, information);
    return true;
}

// Called after each import of a device reset. With importExpected at 3, the calls at counts 1 and
// 2 return and the one at 3 asks for the restart.
void KVProfileManager::restartAfterReimport()
{
    if (importDone != importExpected)
        return;
    // Emitting a signal that nobody is connected to does nothing, so that case is logged instead
    // of passing unnoticed.
    if (isSignalConnected(QMetaMethod::fromSignal(&KVProfileManager::sigRestartRequested)))
        emit sigRestartRequested();
    else
        qWarning() << "Profile re-import finished; no main window to restart";
}

// Builds the package beside the profile folder first and copies it to the target when it is
// finished, so a failure while packing does not touch an existing file at the target.
bool KVProfileManager::exportProfile(const QString &profilePath, const QString &targetPath)
{
    if (!QFileInfo::exists(profilePath) || targetPath.isEmpty())
        return false;

    auto *zipManager = new ZipManager(ZipManager::LibraryQuaZip, this);
    connect(zipManager, &ZipManager::packageProgress, this, [](const QString &, const QString &) {});
    connect(zipManager, &ZipManager::packageInfo, this, [](const QString &text) { qInfo().noquote() << text; });
    connect(zipManager, &ZipManager::packageFinish, this, [this, zipManager, targetPath](const QString &archive) {
        if (targetPath.isEmpty()) {
            qCritical().noquote() << QStringLiteral("需要导出的配置文件路径为空");
            emit sigExportProfileFinished(targetPath, false, QStringLiteral("No target path"));
        } else if (Utilities::copyFileToPath(archive, targetPath, true)) {
            Utilities::deleteFile(archive);
            emit sigExportProfileFinished(targetPath, true, QString());
        } else {
            // The package stays where it was made, so the export is not lost.
            const QString message = QStringLiteral("Can not copy the exported profile to \"%1\"; it is kept at \"%2\"")
                                        .arg(targetPath, archive);
            qCritical().noquote() << message;
            emit sigExportProfileFinished(targetPath, false, message);
        }
        zipManager->deleteLater();
    });
    connect(zipManager, &ZipManager::packageError, this, [this, zipManager, targetPath](const QString &text) {
        qInfo().noquote() << text;
        emit sigExportProfileFinished(targetPath, false, text);
        zipManager->deleteLater();
    });

    // Adds the entries of the folder one by one instead of the folder itself, since an import
    // looks for the manifest directly in the unpacked folder. Hidden entries are not listed and so
    // do not get into the package.
    const QFileInfoList entries = QDir(profilePath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            zipManager->addDir(entry.absoluteFilePath());
        else if (entry.isFile())
            zipManager->addFile(entry.absoluteFilePath());
    }
    const QString packagePath = profilePath + ".zip";
    // Clears away a package that an earlier export left at this path, such as one kept because its
    // copy failed.
    Utilities::deleteFile(packagePath);
    zipManager->package(packagePath, true, QString(), 137);
    return true;
}
