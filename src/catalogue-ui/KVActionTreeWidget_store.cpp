/*
 * Keeps the rows of installed plugins in step with requests to load, show, hide, update or
 * uninstall them. A request first passes checkRequest, which admits it to work on the tree rows,
 * leaves it to a plain re-filter where the request allows one, or refuses it. Rows come from
 * storeActionRow and carry their manifest, folder name and plugins folder as item data, and later
 * requests find them by that data instead of a separate index. The plugin manager loads code and
 * supplies manifests, while the marks object remembers which actions are new. Requests that
 * succeed end with a signal.
 */
#include "catalogue-ui/KVActionTreeWidget.h"

#include "catalogue-ui/KVPluginMarks.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVPluginFolder.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "keys/KVKeyInteraction.h"
#include "plugins/KVPluginManager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace {

// Product downloads end so; such a name outside the plugins folder is refused.
const QString kProductSuffix = QStringLiteral(".quavenPlugin");

// Lets two spellings of one folder compare equal: on Windows "C:/a" and "C:\a" both become "C:\a".
// Letter case and trailing separators stay as they are.
QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The plugin's category after localisation; empty: the shared custom category.
QString localisedCategory(const QJsonObject &manifest, const QString &translationFile)
{
    // The manifest's own Category counts only when the translation file yields nothing.
    const QString localised = Utilities::getPluginOrLocalizationTranslatedText(translationFile, QStringLiteral("Category"));
    return localised.isEmpty() ? manifest.value(QLatin1String("Category")).toString() : localised;
}

// Looks an action's text up by UUID and falls back to the manifest's untranslated value under the
// same key, so the key must be spelt as in the manifest. If both are absent the result is empty.
QString localisedText(const QString &file, const QString &uuid, const char *key, const QJsonObject &action)
{
    const QString text = Utilities::getActionTranslatedText(file, uuid, QString::fromLatin1(key));
    return text.isEmpty() ? action.value(QLatin1String(key)).toString() : text;
}

} // namespace

// ---- Request checks ------------------------------------------------------------

KVActionTreeWidget::RequestCheck KVActionTreeWidget::checkRequest(const QString &name, const QString &path,
                                                                  const char *request) const
{
    // The suffix test comes first, so a name with a foreign ending gives Other whatever its path
    // and is not logged as refused.
    bool pluginEnding = false;
    for (const QString &suffix : KVPluginFolder::installedSuffixes())
        pluginEnding = pluginEnding || name.endsWith(suffix);
    if (!pluginEnding)
        return RequestCheck::Other;
    // Store needs both the plugins folder and a name that isInstalledName accepts. Of the rest, a
    // .quavenPlugin name outside the folder is refused, and so is a name inside it that fails the
    // name test.
    const bool inPluginsFolder = KVPluginFolder::isInstalledRoot(path);
    if (inPluginsFolder && KVPluginFolder::isInstalledName(name))
        return RequestCheck::Store;
    // A built-in folder name elsewhere (the OBS switch) only re-filters.
    if (!inPluginsFolder && !name.endsWith(kProductSuffix))
        return RequestCheck::Other;
    qWarning().noquote() << "Plugin request refused:" << request << name << "in" << path;
    return RequestCheck::Refused;
}

bool KVActionTreeWidget::isPluginRow(QTreeWidgetItem *row, const QString &name, const QString &path) const
{
    // Both parts are compared, since one folder name can occur under two plugin directories. The
    // paths are normalised on both sides because a row keeps its path as it was handed in.
    return row->data(0, PluginFolderRole).toString() == name
           && nativePath(row->data(0, PluginsDirRole).toString()) == nativePath(path);
}

bool KVActionTreeWidget::isCustomCategory(QTreeWidgetItem *category) const
{
    // The category is recognised by its stored title, so the test holds only while that title
    // equals what customCategoryTitle() returns.
    return category->data(0, DisplayNameRole).toString() == customCategoryTitle();
}

// Writes the plugin's current device list to its rows and returns the category holding them. Null
// means the plugin is not listed, which makes the show and update requests load it instead. The
// search ends after the first category with a match.
QTreeWidgetItem *KVActionTreeWidget::updatePluginModels(const QString &name, const QString &path)
{
    const QStringList devices = KVStoreCacheHandler::getDeviceArrayByPluginName(name);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = topLevelItem(i);
        bool found = false;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            if (!isPluginRow(row, name, path))
                continue;
            row->setData(0, DeviceModelsRole, devices);
            found = true;
        }
        if (found) {
            // The custom category is shared by several plugins, so the devices of one must not
            // become those of the whole group.
            if (!isCustomCategory(category))
                category->setData(0, DeviceModelsRole, devices);
            return category;
        }
    }
    return nullptr;
}

void KVActionTreeWidget::launchIfStopped(const QString &name, const QString &path)
{
    const QString folder = nativePath(path + QStringLiteral("/") + name);
    KVPluginManager *manager = KVPluginManager::instance();
    // An empty pluginUUID is read as no running code, so a plugin that already runs is not loaded
    // a second time. A missing folder or manager ends the call quietly.
    if (!manager || !QFileInfo(folder).isDir() || !manager->getPluginCode(name, path).pluginUUID.isEmpty())
        return;
    // Files the new manifest and starts the new code.
    manager->loadPlugin(folder);
}

// ---- Loading --------------------------------------------------------------------

void KVActionTreeWidget::loadThirdPartyPlugins()
{
    const QString pluginsFolder = Utilities::getKeyvanePluginsPath();
    const bool announce = KVCoreConfiguration::getSoftwareUUID() == QLatin1String("Kavrel");
    const auto plugins = KVPluginManager::instance()->getThirdPartyPluginsData();
    for (const auto &plugin : plugins) {
        // An empty manifest gives nothing to build rows from, and checkRequest would turn away
        // later requests for a name that is not in the installed form.
        if (plugin.second.isEmpty() || !KVPluginFolder::isInstalledName(plugin.first))
            continue;
        // A built-in folder the manager filed among the installed ones.
        if (QFileInfo(builtInPluginsDir() + QStringLiteral("/") + plugin.first).isDir()
            && !QFileInfo::exists(pluginsFolder + QStringLiteral("/") + plugin.first))
            continue;
        loadThirdPartyPluginActions(plugin.second, pluginsFolder, plugin.first);
        // Sent after the rows were added, so a listener already finds the plugin in the tree.
        if (announce)
            emit sigLoadPlugin(plugin.first, pluginsFolder);
    }
}

// Builds one action row without a parent; the caller must add it to a category, which then owns
// it. The item data set here is what isPluginRow, the context menu and the uninstall request read
// back.
QTreeWidgetItem *KVActionTreeWidget::storeActionRow(const QJsonObject &action, const QJsonObject &manifest,
                                                    const QString &pluginsFolder, const QString &folder,
                                                    const QString &translationFile) const
{
    const QString uuid = action.value(QLatin1String("UUID")).toString();
    auto *row = new QTreeWidgetItem(0);
    row->setSizeHint(0, QSize(width(), 40));
    row->setData(0, IsCategoryRole, false);
    // Folder P, plugin x and Icon "images/a" give P/x/images/a in native separators. Without an
    // Icon only the plugin's folder remains.
    row->setData(0, IconPathRole,
                 nativePath(pluginsFolder + QStringLiteral("/") + folder + QStringLiteral("/")
                            + action.value(QLatin1String("Icon")).toString()));
    row->setData(0, DisplayNameRole, localisedText(translationFile, uuid, "Name", action));
    row->setData(0, ActionObjectRole, action);
    row->setData(0, PluginManifestRole, manifest);
    row->setData(0, PluginsDirRole, pluginsFolder);
    row->setData(0, PluginFolderRole, folder);
    row->setData(0, DeviceModelsRole, KVStoreCacheHandler::getDeviceArrayByPluginName(folder));
    row->setData(0, Qt::ToolTipRole, localisedText(translationFile, uuid, "Tooltip", action));
    return row;
}

// Does not look for rows that already exist, so a second call for the same plugin would double
// them; loadPlugin checks for that beforehand.
void KVActionTreeWidget::loadThirdPartyPluginActions(const QJsonObject &manifest, const QString &pluginsFolder,
                                                     const QString &pluginFolderName)
{
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    const QString brandCategory = KVCoreConfiguration::getCategory();
    const QString translationFile = Utilities::getTranslatedFilePath(brand, pluginsFolder, pluginFolderName);
    const QString categoryName = localisedCategory(manifest, translationFile);
    const QString title = Utilities::getPluginCategory(pluginFolderName, pluginsFolder, brandCategory, brand);

    QTreeWidgetItem *category = nullptr;
    // A plugin with a category name gets an entry limited to its own devices; one without joins
    // the shared custom category.
    if (!categoryName.isEmpty()) {
        category = addCategory(nativePath(pluginsFolder + QStringLiteral("/") + pluginFolderName + QStringLiteral("/")
                                          + manifest.value(QLatin1String("CategoryIcon")).toString()),
                               title, KVStoreCacheHandler::getDeviceArrayByPluginName(pluginFolderName));
        category->setData(0, PluginFolderRole, pluginFolderName);
        category->setData(0, NewMarkRole, true);
    } else {
        const QString customTitle = customCategoryTitle();
        // The null test in the condition stops the loop at the first match. The custom category is
        // created only if no top-level item bears its title, and then for all models, as later
        // plugins join it.
        for (int i = 0; i < topLevelItemCount() && !category; ++i) {
            if (topLevelItem(i)->data(0, DisplayNameRole).toString() == customTitle)
                category = topLevelItem(i);
        }
        if (!category) {
            category = addCategory(QStringLiteral(":/images/CategoryIcon/customplugin.png"), title, allModels);
            category->setData(0, PluginFolderRole, pluginFolderName);
        }
    }

    QStringList uuids;
    const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
    for (const QJsonValue &value : actions) {
        if (value.isObject())
            uuids.append(value.toObject().value(QLatin1String("UUID")).toString());
    }
    // Must run before the rows are built, because each row's NewMarkRole is read from these marks
    // below. UUIDs already known keep their state, so an action seen earlier does not become new
    // on the next load.
    marks->markUnseen(pluginFolderName, uuids);

    for (const QJsonValue &value : actions) {
        if (!value.isObject())
            continue;
        const QJsonObject action = value.toObject();
        QTreeWidgetItem *row = storeActionRow(action, manifest, pluginsFolder, pluginFolderName, translationFile);
        row->setData(0, NewMarkRole, marks->isNew(pluginFolderName, action.value(QLatin1String("UUID")).toString()));
        row->setData(0, FilteredOutRole, true);
        category->addChild(row);
        // setHidden has no effect on an item outside a tree widget, so it must follow addChild. A
        // missing or non-boolean value counts as true, so only an explicit false hides the row.
        if (!action.value(QLatin1String("VisibleInActionsList")).toBool(true))
            row->setHidden(true);
    }
}

// ---- Requests ------------------------------------------------------------------------

void KVActionTreeWidget::loadPlugin(QString kvPluginName, QString kvPluginPath)
{
    if (checkRequest(kvPluginName, kvPluginPath, "load") != RequestCheck::Store)
        return;
    const QString folder = nativePath(kvPluginPath + QStringLiteral("/") + kvPluginName);
    if (!QFileInfo(folder).isDir())
        return;
    // One matching row anywhere is enough to stop. The search precedes the call to the manager, so
    // a repeated request neither loads the plugin again nor sends sigInstallPlugin.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = topLevelItem(i);
        for (int r = 0; r < category->childCount(); ++r) {
            if (isPluginRow(category->child(r), kvPluginName, kvPluginPath)) {
                qWarning().noquote() << "Plugin already listed, not loaded again:" << kvPluginName;
                return;
            }
        }
    }
    const QPair<QString, QJsonObject> loaded = KVPluginManager::instance()->loadPlugin(folder);
    // An empty manifest is treated as a failed load: the tree stays as it was and no signal is
    // sent.
    if (loaded.second.isEmpty())
        return;
    loadThirdPartyPluginActions(loaded.second, kvPluginPath, loaded.first);
    updatePluginsDisplay(Utilities::getCurrentDevice());
    emit sigInstallPlugin(kvPluginName, kvPluginPath);
}

void KVActionTreeWidget::requestShowPlugin(QString kvPluginName, QString kvPluginPath)
{
    const RequestCheck check = checkRequest(kvPluginName, kvPluginPath, "show");
    if (check == RequestCheck::Refused)
        return;
    // The check on the left guards the call on the right, which changes rows and is meant for
    // Store requests only. If no row is found, loadPlugin does its own refresh and signal, and the
    // return keeps sigInstallPlugin from going out twice.
    if (check == RequestCheck::Store && !updatePluginModels(kvPluginName, kvPluginPath)) {
        loadPlugin(kvPluginName, kvPluginPath);
        return;
    }
    if (check == RequestCheck::Store)
        launchIfStopped(kvPluginName, kvPluginPath);
    updatePluginsDisplay(Utilities::getCurrentDevice());
    emit sigInstallPlugin(kvPluginName, kvPluginPath);
}

void KVActionTreeWidget::requestHidePlugin(QString kvPluginName, QString kvPluginPath)
{
    const RequestCheck check = checkRequest(kvPluginName, kvPluginPath, "hide");
    if (check == RequestCheck::Refused)
        return;
    // Nothing is removed: the rows get their current device list before the display is refreshed,
    // so a later show request finds them again. A plugin without rows is passed over.
    if (check == RequestCheck::Store)
        updatePluginModels(kvPluginName, kvPluginPath);
    updatePluginsDisplay(Utilities::getCurrentDevice());
    // The last argument is false here and true in requestUninstallPlugin, so receivers can tell a
    // hidden plugin from a removed one.
    emit sigUninstallPlugin(kvPluginName, kvPluginPath, false);
}

void KVActionTreeWidget::requestUpdatePlugin(QString kvPluginName, QString kvPluginPath)
{
    const RequestCheck check = checkRequest(kvPluginName, kvPluginPath, "update");
    if (check == RequestCheck::Refused)
        return;
    if (check == RequestCheck::Store) {
        QTreeWidgetItem *category = updatePluginModels(kvPluginName, kvPluginPath);
        if (!category) {
            loadPlugin(kvPluginName, kvPluginPath);
            return;
        }
        // Must come before the manifest is fetched: loading a stopped plugin files its new
        // manifest with the manager, and the other order would build the rows from the old one.
        launchIfStopped(kvPluginName, kvPluginPath);
        const QJsonObject manifest = KVPluginManager::instance()->getThirdPartyPluginData(kvPluginName);
        const QString brand = KVCoreConfiguration::getSoftwareUUID();
        const QString translationFile = Utilities::getTranslatedFilePath(brand, kvPluginPath, kvPluginName);
        // Icon and title are replaced only on a category of the plugin's own; the shared custom
        // category keeps its own.
        if (!localisedCategory(manifest, translationFile).isEmpty() && !isCustomCategory(category)) {
            category->setData(0, IconPathRole,
                              nativePath(kvPluginPath + QStringLiteral("/") + kvPluginName + QStringLiteral("/")
                                         + manifest.value(QLatin1String("CategoryIcon")).toString()));
            category->setData(0, DisplayNameRole,
                              Utilities::getPluginCategory(kvPluginName, kvPluginPath,
                                                           KVCoreConfiguration::getCategory(), brand));
        }
        // Counting down keeps the remaining indexes valid: of rows 0, 1 and 2, taking row 1 moves
        // row 2 to index 1, where an upward loop would skip it. takeChild gives up ownership,
        // hence the delete.
        for (int r = category->childCount() - 1; r >= 0; --r) {
            if (isPluginRow(category->child(r), kvPluginName, kvPluginPath))
                delete category->takeChild(r);
        }
        const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
        for (const QJsonValue &value : actions) {
            if (!value.isObject())
                continue;
            const QJsonObject action = value.toObject();
            QTreeWidgetItem *row = storeActionRow(action, manifest, kvPluginPath, kvPluginName, translationFile);
            category->addChild(row);
            if (!action.value(QLatin1String("VisibleInActionsList")).toBool(true))
                row->setHidden(true);
        }
    }
    updatePluginsDisplay(Utilities::getCurrentDevice());
    emit sigInstallPlugin(kvPluginName, kvPluginPath);
}

void KVActionTreeWidget::requestUninstallPlugin(QString kvPluginName, QString kvPluginPath)
{
    if (checkRequest(kvPluginName, kvPluginPath, "uninstall") != RequestCheck::Store)
        return;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = topLevelItem(i);
        QString pluginsFolder;
        bool removed = false;
        for (int r = category->childCount() - 1; r >= 0; --r) {
            QTreeWidgetItem *row = category->child(r);
            // Rows whose manifest sets PrivateAPI are kept, so for such a plugin the request ends
            // with nothing removed and no signal sent.
            if (row->data(0, PluginManifestRole).toJsonObject().value(QLatin1String("PrivateAPI")).toBool())
                continue;
            if (!isPluginRow(row, kvPluginName, kvPluginPath))
                continue;
            // Read before the row is deleted. The manager and the signal thus get the folder as
            // stored in the row, which may differ from the request in its separators.
            pluginsFolder = row->data(0, PluginsDirRole).toString();
            delete category->takeChild(r);
            removed = true;
        }
        if (!removed)
            continue;
        KVPluginManager::instance()->onUninstallPlugin(kvPluginName, pluginsFolder);
        // A category of the plugin's own goes with it, while the custom category stays as long as
        // another plugin has rows there. Taking item i shifts the later ones, which does not
        // matter because the method returns below.
        if (!isCustomCategory(category) || category->childCount() == 0)
            delete takeTopLevelItem(i);
        emit sigUpdateKeyvaneStoreDownloadedData(QStringLiteral("plugins"), kvPluginName);
        emit sigUninstallPlugin(kvPluginName, pluginsFolder, true);
        return;
    }
}

void KVActionTreeWidget::onUpdateActionList(QString pluginName, QString pluginPath, bool isEnable)
{
    // Disabling leads to hiding and not to uninstalling, so the rows and their new marks are kept.
    if (isEnable)
        requestShowPlugin(pluginName, pluginPath);
    else
        requestHidePlugin(pluginName, pluginPath);
}

// ---- Context menu and uninstall confirmation ---------------------------------------------

void KVActionTreeWidget::showRightClickMenu(QTreeWidgetItem *item, const QPoint &pos)
{
    if (!item)
        return;
    // The manifest comes from the row itself; the path and folder name are added from the row's
    // own roles.
    PluginData pluginData = PluginData::fromManifest(item->data(0, PluginManifestRole).toJsonObject());
    pluginData.kvPluginPath = item->data(0, PluginsDirRole).toString();
    pluginData.kvPluginName = item->data(0, PluginFolderRole).toString();
    // Matches the rule in requestUninstallPlugin, so the menu never offers an uninstall that the
    // request would ignore.
    if (pluginData.PrivateAPI)
        return;

    QMenu menu;
    menu.clear();
    menu.setStyleSheet(QStringLiteral(
        "QMenu { background-color: rgb(71, 71, 71); padding: 4px; } QMenu::spearator { height: 2px; } QMenu::item { "
        "color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 6px 6px 6px 6px; "
        "}QMenu::item:selected { background-color: rgb(0, 120, 255); }QMenu::item QLabel { color: rgb(120, 120, "
        "120); background-color: rgb(71, 71, 71); padding: 6px 6px 6px 3px; }"));
    auto *header = new QWidgetAction(&menu);
    header->setDefaultWidget(new QLabel(pluginData.Name + QStringLiteral(" ") + pluginData.Version, &menu));
    // Disabled so that the name and version act as a heading and cannot be chosen.
    header->setEnabled(false);
    menu.addAction(header);
    auto *uninstall = new QAction(
        LanguageUtilities::instance()->getTranslation(QStringLiteral("Uninstall"), QStringLiteral("Uninstall...")),
        &menu);
    // The lambda keeps its own copy of pluginData and so does not depend on the tree row still
    // existing when the action fires.
    connect(uninstall, &QAction::triggered, this,
            [this, pluginData] { displayConfirmationUninstallPluginWindow(pluginData); });
    menu.addAction(uninstall);
    KVKeyInteraction::runMenu(&menu, pos);
}

// Asks the user and passes a confirmed choice on by signal; taking the rows out of the tree is
// left to requestUninstallPlugin.
void KVActionTreeWidget::displayConfirmationUninstallPluginWindow(PluginData pluginData)
{
    LanguageUtilities *language = LanguageUtilities::instance();
    const QString title = language->getTranslation(QStringLiteral("UninstallTitle"), QStringLiteral("Uninstall Plugin"));
    const QString text =
        language->getTranslation(QStringLiteral("UninstallInfo"), QStringLiteral("Confirm To Uninstall The Plugin“%1”？"))
            .arg(pluginData.Name);
    const int answer = CustomMessageBox::showWarning(language, nullptr, title, text,
                                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer != QMessageBox::Ok)
        return;
    // Without this a reinstalled plugin would not count as new, since markUnseen skips UUIDs that
    // still have an entry.
    marks->removeGroup(pluginData.kvPluginName);
    emit sigClickUninstallPlugin(pluginData.kvPluginName, pluginData.kvPluginPath);
}
