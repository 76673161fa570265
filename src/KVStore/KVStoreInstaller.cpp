/*
 * Puts finished store downloads in place, one archive at a time. Plain files and profile packages
 * are dealt with at once in downloadFinished, while zip archives queue in waiting. startNext makes
 * the first workable archive current and unpacks it into a staging folder. The zip manager then
 * reports to unPackageFinished or onUnpackError, and both end in finishJob, which clears current,
 * records a success and starts the next archive.
 */
#include "KVStore/KVStoreInstaller.h"

#include "KVCommon/src/KVPluginFolder.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/ZipManager.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/KVStoreDownloadItem.h"
#include "profiles/KVProfileManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Compares as text once separators and redundant parts are normalised: "store/./clock" equals
// "store/clock". Links are not resolved.
bool sameFile(const QString &a, const QString &b)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(a)) == QDir::cleanPath(QDir::fromNativeSeparators(b));
}

} // namespace

KVStoreInstaller::KVStoreInstaller(QObject *parent)
    : QObject(parent)
    , zipManager(new ZipManager(ZipManager::LibraryQuaZip, this))
{
    // The error connection lasts for the object's life, while unPackageFinish is connected anew
    // for each archive.
    connect(zipManager, &ZipManager::unPackageError, this, &KVStoreInstaller::onUnpackError);
}

KVStoreInstaller::~KVStoreInstaller()
{
    // A running unpack is cancelled with the zip manager; its staging
    // folder goes with it.
    if (current.active) {
        // Deleted here because QObject removes its children only after this body, so the staging
        // folder would otherwise be deleted under a live unpack.
        delete zipManager;
        zipManager = nullptr;
        Utilities::deleteFileOrFolder(current.staging);
    }
}

void KVStoreInstaller::downloadFinished(const QString &module, const QString &title, const QString &url,
                                        const QString &filePath, const QString &dirPath)
{
    const QFileInfo file(filePath);
    const QString fileName = file.fileName();
    // Drops only the last extension, so "clock.v2.zip" gives "clock.v2", the name the item is
    // recorded under.
    const QString base = file.completeBaseName();
    const QString folder = native(dirPath + "/" + base);
    if (!KVStoreDownloadItem::isUsableFileName(fileName) || !Utilities::isPathInsideFolder(filePath, dirPath)
        || !Utilities::isPathInsideFolder(folder, dirPath)) {
        qWarning().noquote() << "Store download not installed, unusable path:" << filePath;
        emit installFinished(filePath, false);
        return;
    }

    if (fileName.endsWith(QLatin1String(".zip"))) {
        Job job;
        job.module = module;
        job.title = title;
        job.url = url;
        job.filePath = filePath;
        job.dirPath = dirPath;
        job.base = base;
        job.folder = folder;
        waiting.append(job);
        if (!current.active)
            startNext();
        return;
    }

    // A file that is not there is neither imported nor recorded, and a profile package counts only
    // if its import succeeds.
    bool ok = file.isFile();
    if (ok && fileName.endsWith(QLatin1String(".keyvaneProfile")))
        ok = KVProfileManager::instance()->importProfile(filePath, true);
    if (ok)
        KVStoreCacheHandler::updateStoreCacheData(module, title, base, folder, url, QStringLiteral("install"));
    else
        qWarning().noquote() << "Store download not installed:" << fileName;
    emit installFinished(filePath, ok);
}

void KVStoreInstaller::startNext()
{
    // A job whose archive is gone or whose staging folder cannot be made is reported and passed
    // over, so that it does not hold up those behind it.
    while (!waiting.isEmpty()) {
        Job job = waiting.takeFirst();
        job.staging = native(job.dirPath + "/.store-install-" + Utilities::getRandomString(12, true, true));
        if (!QFileInfo(job.filePath).isFile() || !QDir().mkpath(job.staging)) {
            qWarning().noquote() << "Store archive not installed:" << QFileInfo(job.filePath).fileName();
            emit installFinished(job.filePath, false);
            continue;
        }
        job.active = true;
        // Set before unpacking starts, since both unpack handlers ignore signals while no job is
        // active.
        current = job;
        connect(zipManager, &ZipManager::unPackageFinish, this, &KVStoreInstaller::unPackageFinished,
                Qt::UniqueConnection);
        zipManager->unPackage(job.filePath, job.staging, QByteArray(), QString(), false);
        return;
    }
}

void KVStoreInstaller::unPackageFinished(QString filePath, QString dirName)
{
    // Must come before finishJob, which may start the next archive and connect again; a later
    // disconnect would cut that one off.
    disconnect(zipManager, &ZipManager::unPackageFinish, this, &KVStoreInstaller::unPackageFinished);
    if (!current.active)
        return;
    // The archive must hold a single top folder; it replaces the older copy.
    if (dirName.isEmpty() || dirName == QLatin1String(".") || dirName == QLatin1String("..")
        || !sameFile(filePath, current.staging + "/" + dirName)) {
        qWarning().noquote() << "Store archive not installed, it holds no single top folder:"
                             << QFileInfo(current.filePath).fileName();
        finishJob(false);
        return;
    }
    const QString target = native(current.dirPath + "/" + dirName);
    if (!Utilities::isPathInsideFolder(target, current.dirPath)) {
        finishJob(false);
        return;
    }
    // Both names are cleared, as the folder inside can be named differently from the archive:
    // "clock.zip" may hold "clock.kvPlugin". If they are equal, the second call finds nothing.
    // QDir::rename would fail if the target still existed.
    removeReplaced(current.base);
    removeReplaced(dirName);
    if (!QDir().rename(filePath, target)) {
        qWarning().noquote() << "Store archive not installed, unable to move it into place:" << dirName;
        finishJob(false);
        return;
    }
    finishJob(true, dirName);
}

void KVStoreInstaller::removeReplaced(const QString &folderName)
{
    const QString path = native(current.dirPath + "/" + folderName);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to find and
    // remove that too.
    if (!info.exists() && !info.isSymLink())
        return;
    if (pluginStopper && info.isDir() && !info.isSymLink() && KVPluginFolder::isInstalledName(folderName))
        pluginStopper(folderName, native(current.dirPath));
    Utilities::deleteFileOrFolder(path);
}

void KVStoreInstaller::onUnpackError(const QString &message)
{
    disconnect(zipManager, &ZipManager::unPackageFinish, this, &KVStoreInstaller::unPackageFinished);
    if (!current.active)
        return;
    qWarning().noquote() << "Store archive not installed:" << QFileInfo(current.filePath).fileName() << message;
    finishJob(false);
}

void KVStoreInstaller::finishJob(bool ok, const QString &topFolderName)
{
    // Copied out because current is cleared before the signals go out, so isBusy() already reads
    // false when they fire.
    const Job job = current;
    current = Job();
    Utilities::deleteFileOrFolder(job.staging);
    if (ok) {
        // The archive goes once its contents are in place.
        QFile::remove(job.filePath);
        KVStoreCacheHandler::updateStoreCacheData(job.module, job.title, job.base, job.folder, job.url,
                                                  QStringLiteral("install"));
        const QString holder = native(job.dirPath);
        if (topFolderName.endsWith(QLatin1String(".kvIconPack")))
            emit sigLoadIconPack(topFolderName, holder);
        else if (topFolderName.endsWith(QLatin1String(".kvPlugin")) || KVPluginFolder::isInstalledName(topFolderName))
            emit sigLoadPlugin(topFolderName, holder);
    }
    emit installFinished(job.filePath, ok);
    startNext();
}
