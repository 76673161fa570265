/*
 * Carries the results of store downloads and uninstalls over to the widgets and the disk. Load and
 * update requests are passed to the action tree or icon library when it exists. Uninstalling a
 * plugin updates its store record and then either removes the plugin or only hides it, while icon
 * packs and scenes are deleted by path. Folders deleted directly here first pass through
 * pathInsideFolder, whose empty result means that nothing may be deleted.
 */
#include "mainwindow/Keyvane.h"

#include "catalogue-ui/KVActionTreeWidget.h"
#include "KVCommon/src/KVPluginFolder.h"
#include "KVCommon/src/Utilities.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVStore.h"
#include "plugins/KVPluginManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "settings/KVSetting.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// The first downloaded entry of a module whose file name is name.
QJsonObject storeEntry(const QString &module, const QString &name)
{
    // Stays empty for an unknown module, so the result is then an empty object whose fields read
    // as empty strings; callers need no separate test for a missing entry.
    QJsonArray entries;
    if (module == QLatin1String("plugins"))
        entries = KVStoreCacheHandler::getDownloadedPluginsData(Utilities::getCurrentDevice());
    else if (module == QLatin1String("icons") || module == QLatin1String("music") || module == QLatin1String("sounds"))
        entries = KVStoreCacheHandler::getDownloadedStoreCacheData(module, QString());
    // The const view keeps the loop from detaching the array, which would copy it.
    for (const QJsonValue &value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("fileName")).toString() == name)
            return entry;
    }
    return QJsonObject();
}

} // namespace

// Joins a folder and one child name, or returns an empty string, which callers must test before
// deleting. With "/data/plugins", the name "abc" gives "/data/plugins/abc", while "../x" is
// refused for its slash. An empty name or "." would mean the folder itself, and ".." its parent.
QString Keyvane::pathInsideFolder(const QString &folder, const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || folder.isEmpty()) {
        qWarning() << "Nothing deleted, not a single folder name:" << name;
        return QString();
    }
    const QString path = QDir::cleanPath(folder + "/" + name);
    // A second check on the joined result: its parent must be the folder itself. Both sides are
    // made absolute, so a relative folder compares correctly too.
    if (QFileInfo(path).absolutePath() != QFileInfo(QDir::cleanPath(folder)).absoluteFilePath()) {
        qWarning() << "Nothing deleted, not inside its folder:" << name;
        return QString();
    }
    return path;
}

void Keyvane::loadPlugin(QString pluginName, QString pluginPath)
{
    if (actionTreeWidget)
        actionTreeWidget->requestShowPlugin(pluginName, pluginPath);
}

void Keyvane::updatePlugin(QString pluginName, QString pluginPath)
{
    if (actionTreeWidget)
        actionTreeWidget->requestUpdatePlugin(pluginName, pluginPath);
}

void Keyvane::loadIconPack(QString iconPackName, QString iconPackPath)
{
    if (iconLibrary)
        iconLibrary->loadIconPack(iconPackName, iconPackPath, false);
}

void Keyvane::updateIconPack(QString iconPackName, QString iconPackPath)
{
    if (iconLibrary)
        iconLibrary->requestUpadteIconPack(iconPackName, iconPackPath);
}

void Keyvane::uninstallPlugin(QString pluginName, QString pluginPath)
{
    if (!actionTreeWidget)
        return;
    // Read before the store record is updated below, since the entry may not be found under this
    // name afterwards.
    const QString title = storeEntry(QStringLiteral("plugins"), pluginName).value(QStringLiteral("title")).toString();
    onUninstallUpdateKeyvaneStoreDownloadedData(QStringLiteral("plugins"), pluginName);
    if (KVStoreCacheHandler::isDeletePluginDir(title, pluginName)) {
        // The tree lets go of the plugin before its files are removed.
        actionTreeWidget->requestUninstallPlugin(pluginName, pluginPath);
        removeInstalledPluginFolder(pluginName, pluginPath);
    } else {
        actionTreeWidget->requestHidePlugin(pluginName, pluginPath);
    }
}

void Keyvane::removeInstalledPluginFolder(const QString &pluginName, const QString &pluginPath)
{
    // Left on disk, a plugin no device holds would be started and listed
    // again at the next start. Only installed folders go, never built-in ones.
    const QString installed = QFileInfo(Utilities::getKeyvanePluginsPath()).canonicalFilePath();
    // canonicalFilePath resolves links and is empty for a path that does not exist, so a missing
    // plugins folder ends here. The given path must lead to that same real folder, however it is
    // spelled.
    if (installed.isEmpty() || QFileInfo(pluginPath).canonicalFilePath() != installed
        || !KVPluginFolder::isInstalledName(pluginName))
        return;
    const QString path = pathInsideFolder(installed, pluginName);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    // Stopped before its files go, because a running plugin could hold them open or fail halfway
    // without them.
    KVPluginManager::stopInstalledPlugin(pluginName, pluginPath);
    // A failed removal is only logged, and part of the folder may then remain; the caller is not
    // told.
    if (!QDir(path).removeRecursively())
        qWarning().noquote() << "Uninstalled plugin folder not removed:" << QDir::toNativeSeparators(path);
}

void Keyvane::uninstallIconPack(QString iconPackName, QString iconPackPath)
{
    // An existing library handles the removal itself, so the direct deletion below is for when
    // there is none.
    if (iconLibrary) {
        iconLibrary->requestUninstallIconPack(iconPackName, iconPackPath);
        return;
    }
    const QString path = pathInsideFolder(iconPackPath, iconPackName);
    if (!path.isEmpty())
        Utilities::deleteFileOrFolder(path);
}

void Keyvane::uninstallScenes(QString scenesName, QString scenesPath)
{
    // The folder comes first: folder + "/" + name.
    const QString path = pathInsideFolder(scenesPath, scenesName);
    if (!path.isEmpty())
        Utilities::deleteFileOrFolder(path);
}

void Keyvane::onUninstallUpdateKeyvaneStoreDownloadedData(QString module, QString name)
{
    if (!storeWindow)
        return;
    // Fetched before the update, because the message to the store page further down still needs
    // the title.
    const QJsonObject entry = storeEntry(module, name);
    const QString title = entry.value(QStringLiteral("title")).toString();
    // Called even when no entry was found; the title and both file fields are then empty strings.
    KVStoreCacheHandler::updateStoreCacheData(module, title, name, entry.value(QStringLiteral("localFile")).toString(),
                                              entry.value(QStringLiteral("serverFile")).toString(),
                                              QStringLiteral("uninstall"));
    // The message names the item by its title alone, so without a title there is nothing to send,
    // and a hidden store is not told.
    if (storeWindow->isVisible() && !title.isEmpty()) {
        storeWindow->sendMessage(QJsonObject{{QStringLiteral("keyvaneStoreModule"), module},
                                             {QStringLiteral("keyvaneStoreEvent"), QStringLiteral("uninstall")},
                                             {QStringLiteral("payload"), QJsonObject{{QStringLiteral("title"), title}}}});
    }
}

void Keyvane::onImportProfile(QString deviceUUID, ProfileInformation profileInformation)
{
    // Handled first and in every case; the two widgets after it are optional and only refresh what
    // they show.
    onProfileChanged(profileInformation, true);
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onAddProfile(profileInformation);
    if (settingWindow)
        settingWindow->initEditProfileWidget(deviceUUID);
}
