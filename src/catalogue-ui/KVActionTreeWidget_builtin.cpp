/*
 * Turns one built-in plugin's manifest into action rows under a given category. Once folder and
 * manifest pass the checks, the actions are copied to the default lists if asked for, certain
 * plugins are started, and a row is built for each action that is not skipped. The availability
 * rules supply the row's models and may gate the whole category; the filter pass reads both later.
 */
#include "catalogue-ui/KVActionTreeWidget.h"

#include "catalogue-ui/KVActionAvailability.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"

#include <QDir>
#include <QJsonArray>

namespace {

const QString kToolboxFolder = QStringLiteral("com.brightwell.keyvane.system.website.kvPlugin");

bool startsOwnCode(const QString &folder)
{
    return folder == QLatin1String("com.brightwell.keyvane.system.monitor.kvPlugin")
           || folder == QLatin1String("com.tollmark.keyvane.discord.kvPlugin");
}

QString localised(const QString &file, const QString &uuid, const char *key, const QString &fallback)
{
    const QString text = Utilities::getActionTranslatedText(file, uuid, QString::fromLatin1(key));
    return text.isEmpty() ? fallback : text;
}

} // namespace

void KVActionTreeWidget::loadPrivatePluginActions(QTreeWidgetItem *category,
                                                  QHash<QString, QJsonObject> &privatePlugins,
                                                  const QString &pluginsFolder, const QString &pluginFolder,
                                                  bool collect)
{
    // An unknown folder is passed over without a message, so its category just stays without these
    // rows.
    if (!category || privatePlugins.isEmpty() || !privatePlugins.contains(pluginFolder))
        return;
    const QJsonObject manifest = privatePlugins.value(pluginFolder);
    // A manifest without PrivateAPI set to true adds no rows and starts nothing.
    if (!manifest.value(QLatin1String("PrivateAPI")).toBool(false))
        return;

    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    const QString translationFile = Utilities::getTranslatedFilePath(brand, pluginsFolder, pluginFolder);
    const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();

    // Both lists grow together, so the same index gives an action and its name. The two UUIDs
    // passed over here can still get rows below, where isSkipped decides.
    if (collect) {
        for (const QJsonValue &value : actions) {
            if (!value.isObject())
                continue;
            const ActionData action = ActionData::fromJson(value.toObject());
            if (action.UUID == QLatin1String("com.brightwell.keyvane.system.openApps")
                || action.UUID == QLatin1String("com.brightwell.keyvane.system.volume"))
                continue;
            defaultActions.append(action);
            defaultActionNames.append(localised(translationFile, action.UUID, "Name", action.Name));
        }
    }

    if (startsOwnCode(pluginFolder))
        KVPluginManager::instance()->LoadPrivatePlugin(pluginsFolder + QStringLiteral("/") + pluginFolder);

    // Compared by title, so any category with the same title as the toolbox counts as the toolbox.
    const bool inToolbox =
        category->data(0, DisplayNameRole).toString()
        == Utilities::getPluginCategory(kToolboxFolder, pluginsFolder, KVCoreConfiguration::getCategory(), brand);

    for (const QJsonValue &value : actions) {
        // An entry that is not an object becomes an empty one here and still goes through the row
        // code, unlike in the loop above.
        const QJsonObject action = value.toObject();
        const QString uuid = action.value(QLatin1String("UUID")).toString();
        if (KVActionAvailability::isSkipped(uuid))
            continue;

        auto *row = new QTreeWidgetItem(0);
        row->setSizeHint(0, QSize(width(), 40));
        row->setData(0, IsCategoryRole, false);
        // Without an Icon entry this is just the folder path, which gives no pixmap, and the
        // delegate draws its common picture.
        row->setData(0, IconPathRole,
                     QDir::toNativeSeparators(pluginsFolder + QStringLiteral("/") + pluginFolder + QStringLiteral("/")
                                              + action.value(QLatin1String("Icon")).toString()));
        row->setData(0, DisplayNameRole,
                     localised(translationFile, uuid, "Name", action.value(QLatin1String("Name")).toString()));
        row->setData(0, ActionObjectRole, action);
        row->setData(0, PluginManifestRole, manifest);
        row->setData(0, PluginsDirRole, pluginsFolder);
        row->setData(0, PluginFolderRole, pluginFolder);

        const KVActionAvailability::Offer offer = KVActionAvailability::forAction(uuid, inToolbox);
        // A row without models passes the filter only if its plugins folder equals
        // Utilities::getKeyvanePluginsPath().
        if (offer.hasModels)
            row->setData(0, DeviceModelsRole, offer.models);
        if (offer.gatesCategory)
            category->setData(0, GatedCategoryRole, true);

        row->setData(0, Qt::ToolTipRole,
                     localised(translationFile, uuid, "Tooltip", action.value(QLatin1String("Tooltip")).toString()));
        // setHidden has no effect on an item outside a tree, so the row is added first.
        category->addChild(row);
        if (!action.value(QLatin1String("VisibleInActionsList")).toBool(true))
            row->setHidden(true);
    }
}
