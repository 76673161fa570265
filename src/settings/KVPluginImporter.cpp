/*
 * Installs a plugin by copying or unpacking it into the plugins folder, stopping an installed one
 * of the same name first, then records and announces it. importPlugin derives the name, asks
 * before replacing and picks the route. A folder is copied within the call; an archive is unpacked
 * into a staging folder and finishes in archiveUnpacked when ZipManager signals, so this object
 * must live until then. An archive that gets past the name check and the question ends with
 * sigArchiveDone, whatever the result.
 */
#include "settings/KVPluginImporter.h"

#include "KVCommon/src/KVPluginFolder.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/ZipManager.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "plugins/KVPluginManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

void recordInstalled(const QString &fileName, const QString &localFile)
{
    QDir().mkpath(Utilities::getKeyvaneStoreCachePath());
    KVStoreCacheHandler::updateStoreCacheData("plugins", QString(), fileName, localFile, QString(), "install");
}

const QString kArchiveSuffix = QStringLiteral(".kvPlugin.zip");
const QString kFolderSuffix = QStringLiteral(".kvPlugin");

// One plain path component.
bool isPlainName(const QString &name)
{
    // The name is appended to the plugins folder, so a separator or a dot name would lead
    // somewhere other than a direct child of it.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isFolderPath(const QString &path)
{
    return path.endsWith(kFolderSuffix) || path.endsWith(kFolderSuffix + "/");
}

bool sameOrInside(const QString &path, const QString &folder)
{
    // The added slash keeps siblings apart: "/p/a.kvPlugin2" starts with "/p/a.kvPlugin" but does
    // not lie inside it.
    return path == folder || path.startsWith(folder + '/');
}

// Canonical form of a path that may not exist yet: its existing parent made
// canonical.
QString canonicalOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // Qt gives an empty canonical path for something that does not exist, so only the parent is
    // resolved: with "/a" linking to "/b", a new "/a/x.kvPlugin" becomes "/b/x.kvPlugin". Without
    // a parent the cleaned absolute path has to do.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : parent + '/' + info.fileName();
}

} // namespace

KVPluginImporter::KVPluginImporter(QObject *parent)
    : QObject(parent)
{
}

bool KVPluginImporter::qualifies(const QString &path)
{
    const QFileInfo info(path);
    if (path.endsWith(kArchiveSuffix))
        return info.exists() && info.isFile();
    return isFolderPath(path) && info.exists() && info.isDir();
}

void KVPluginImporter::importPlugin(const QString &path)
{
    QString name;
    const bool archive = path.endsWith(kArchiveSuffix);
    // Both forms give a name ending in ".kvPlugin": completeBaseName() cuts only the last suffix
    // of "a.kvPlugin.zip", and cleanPath() drops a trailing slash, which would leave fileName()
    // empty.
    if (archive)
        name = QFileInfo(path).completeBaseName();
    else if (isFolderPath(path))
        name = QFileInfo(QDir::cleanPath(path)).fileName();
    else
        return;
    if (!isPlainName(name)) {
        qWarning().noquote() << "Plugin import refused, no usable plugin name in" << path;
        return;
    }

    const QString pluginsFolder = Utilities::getKeyvanePluginsPath();
    if (QFileInfo::exists(pluginsFolder + "/" + name) && !askReplace())
        return;
    if (archive)
        importArchive(path, name);
    else
        importFolder(path, name);
}

bool KVPluginImporter::askReplace()
{
    LanguageUtilities *language = LanguageUtilities::instance();
    const int answer = CustomMessageBox::showQuestion(
        language, nullptr, language->getTranslation("Tips", QStringLiteral("提示")),
        language->getTranslation("FindTheSamePlugin", QStringLiteral("插件目录中已存在相同插件，是否继续？")),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    return answer == QMessageBox::Yes;
}

void KVPluginImporter::importFolder(const QString &path, const QString &name)
{
    const QString pluginsFolder = Utilities::getKeyvanePluginsPath();
    const QString target = pluginsFolder + "/" + name;
    // Canonical paths resolve links and "..", so the test below compares real places. It works in
    // both directions because a copy between a folder and itself, or one nested in it, would read
    // and write the same tree. An empty source means the folder is gone.
    const QString source = QFileInfo(path).canonicalFilePath();
    const QString canonicalTarget = canonicalOf(target);
    if (source.isEmpty() || sameOrInside(source, canonicalTarget) || sameOrInside(canonicalTarget, source)) {
        qWarning().noquote() << "Plugin import refused: the folder" << path << "is the installed plugin itself";
        return;
    }
    // A replaced plugin stops first; the catalogue starts the new code.
    if (QFileInfo::exists(target))
        KVPluginManager::stopInstalledPlugin(name, pluginsFolder);
    if (!Utilities::copyDirectoryFiles(QFileInfo(path).absoluteFilePath(), target, true)) {
        qWarning().noquote() << "Plugin import failed: can not copy" << path << "to" << target;
        return;
    }
    recordInstalled(name, target);
    qInfo().noquote() << "Plugin imported:" << name;
    emit sigLoadPlugin(name, pluginsFolder);
}

void KVPluginImporter::importArchive(const QString &path, const QString &name)
{
    const QString pluginsFolder = Utilities::getKeyvanePluginsPath();
    const QString target = pluginsFolder + "/" + name;
    // Unpacked aside first, so an archive without one top folder leaves the
    // plugins folder alone.
    const QString staging =
        pluginsFolder + "/.import-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Staging lies inside the plugins folder so that the later rename stays on one file system,
    // and its random name keeps separate imports apart.
    if (!QDir().mkpath(staging)) {
        qWarning().noquote() << "Plugin import failed: can not create" << staging;
        emit sigArchiveDone();
        return;
    }
    // The handlers may run after this call has returned, so they capture their strings by value.
    // Both are connected before unPackage() so that no result is missed.
    auto *zip = new ZipManager(ZipManager::LibraryQuaZip, this);
    connect(zip, &ZipManager::unPackageFinish, this,
            [this, zip, staging, target](const QString &topFolderPath, const QString &topFolderName) {
                archiveUnpacked(zip, staging, target, topFolderPath, topFolderName);
            });
    connect(zip, &ZipManager::unPackageError, this, [this, zip, staging, path](const QString &message) {
        zip->deleteLater();
        QDir(staging).removeRecursively();
        qWarning().noquote() << "Plugin archive refused:" << path << message;
        emit sigArchiveDone();
    });
    zip->unPackage(QFileInfo(path).absoluteFilePath(), staging, QByteArray(), QString(), false);
}

void KVPluginImporter::archiveUnpacked(ZipManager *zip, const QString &staging, const QString &target,
                                       const QString &topFolderPath, const QString &topFolderName)
{
    // Deferred, because this runs inside a signal of zip itself.
    zip->deleteLater();
    const QString pluginsFolder = Utilities::getKeyvanePluginsPath();
    const QString destination = pluginsFolder + "/" + topFolderName;
    // A reported top folder equal to staging means there is no folder to install; that or an
    // unsuitable name leaves this false.
    bool installed = false;
    // Only a folder with a plugin's ending is ever started.
    if (QDir::cleanPath(topFolderPath) == QDir::cleanPath(staging) || !isPlainName(topFolderName)
        || !KVPluginFolder::isInstalledName(topFolderName)) {
        qWarning().noquote() << "Plugin archive refused: it holds no single plugin folder";
    } else if (!QFileInfo::exists(destination)) {
        // A new plugin is moved in one step; an existing folder is copied over instead, since a
        // rename does not replace it.
        installed = QDir().rename(topFolderPath, destination);
    } else {
        KVPluginManager::stopInstalledPlugin(topFolderName, pluginsFolder);
        installed = Utilities::copyDirectoryFiles(topFolderPath, destination, true);
    }
    // Must follow the move or copy, which still reads from staging; it runs after a refusal too.
    QDir(staging).removeRecursively();
    if (installed) {
        recordInstalled(topFolderName, target);
        qInfo().noquote() << "Plugin imported:" << topFolderName;
        emit sigLoadPlugin(topFolderName, pluginsFolder);
    } else {
        qWarning().noquote() << "Plugin import failed:" << destination;
    }
    emit sigArchiveDone();
}

bool KVPluginImporter::CutFileToDirectory(const QString &filePath, const QString &targetDir)
{
    QDir dir(targetDir);
    if (!dir.exists() && !dir.mkpath(".")) {
        qCritical().noquote() << "Failed to create directory:" << targetDir;
        return false;
    }
    const QString destination = dir.filePath(QFileInfo(filePath).fileName());
    // QFile::rename() does not overwrite, so an older file of the same name has to go first.
    if (QFileInfo::exists(destination) && !QFile::remove(destination)) {
        qCritical().noquote() << "Failed to remove existing file:" << destination;
        return false;
    }
    if (!QFile::rename(filePath, destination)) {
        qCritical().noquote() << "Failed to copy file to:" << destination;
        return false;
    }
    return true;
}

void KVPluginImporter::traverseDirectoryAndCutFile(const QDir &dir)
{
    // The list is taken before the first move, so a "backup" folder created meanwhile is not in
    // it. Hidden files are included, and sub-folders stay where they are.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir())
            CutFileToDirectory(entry.absoluteFilePath(), entry.absolutePath() + "/backup");
    }
}
