/*
 * Decides which catalogue rows are visible. Search text, controller and the two set-up flags are
 * shared state: the slots and set-up methods change their part and then run updatePluginsDisplay
 * for the current device, which tests rows with passesRowTests, shows or hides them and lets a
 * category follow its children. The pass also returns the plugins it found visible rows for and
 * handles the label for a search without hits.
 */
#include "catalogue-ui/KVActionTreeWidget.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"

#include <QJsonArray>
#include <QLabel>

namespace {

const QString kHotkeySwitch = QStringLiteral("com.brightwell.keyvane.system.hotkeySwitch");
const QString kKnobGroup = QStringLiteral("com.brightwell.keyvane.system.KnobOperatingGroup");
const QString kPageChange = QStringLiteral("com.brightwell.keyvane.page.change");
const QString kHotkey = QStringLiteral("com.brightwell.keyvane.system.hotkey");

// Models for which gated categories are not held back.
bool isGateOpen(const QString &model)
{
    return model == QLatin1String("PELTRIXDIALY8") || model == QLatin1String("PELTRIX-STREAM");
}

} // namespace

void KVActionTreeWidget::setRowShown(QTreeWidgetItem *row, bool shown)
{
    row->setHidden(!shown);
    // The role repeats the hidden state for readers that have only the model, such as the
    // delegate.
    row->setData(0, FilteredOutRole, !shown);
}

bool KVActionTreeWidget::passesRowTests(QTreeWidgetItem *row, const QString &deviceUUID, bool search,
                                        bool custom) const
{
    // A manifest entry that is not an object reads as all defaults.
    const QJsonObject action = row->data(0, ActionObjectRole).toJsonObject();
    if (!action.value(QLatin1String("VisibleInActionsList")).toBool(true))
        return false;

    // An empty model list means any device for rows from getKeyvanePluginsPath() and no device for
    // the rest.
    const QStringList models = row->data(0, DeviceModelsRole).toStringList();
    if (!models.contains(deviceUUID)
        && !(models.isEmpty() && row->data(0, PluginsDirRole).toString() == Utilities::getKeyvanePluginsPath()))
        return false;

    if (search && !row->data(0, DisplayNameRole).toString().contains(searchContent, Qt::CaseSensitive))
        return false;

    // A row without a Controllers list counts as Keypad only. Before setCurrentController has run
    // the controller is empty, so such a row fails too.
    const QJsonArray controllers = action.value(QLatin1String("Controllers")).toArray();
    if (!(currentController == QLatin1String("Keypad") && controllers.isEmpty())
        && !controllers.contains(QJsonValue(currentController)))
        return false;

    const QString uuid = action.value(QLatin1String("UUID")).toString();
    const bool supported = action.value(QLatin1String("SupportedInMultiActions")).toBool(true);
    const bool onlySupported = action.value(QLatin1String("OnlySupportedInMultiActions")).toBool(false);
    if (!multiActionSetup)
        return !onlySupported;
    // These exclusions hold only while browsing; a search can still find the rows if the manifest
    // supports multi-actions. In knob group mode just the hotkey action is left, except in the
    // custom category.
    if (!search) {
        if (uuid == kHotkeySwitch || uuid == kKnobGroup)
            return false;
        if (knobOperatingGroupSetup && !custom && uuid != kHotkey)
            return false;
        if (!custom && uuid == kPageChange)
            return false;
    }
    // An action marked only for multi-actions passes even if SupportedInMultiActions is false.
    return supported || onlySupported;
}

QJsonArray KVActionTreeWidget::updatePluginsDisplay(const QString &deviceUUID)
{
    const bool search = !searchContent.isEmpty();
    const QString customTitle = customCategoryTitle();
    const QString currentModel = Utilities::getCurrentDevice();
    QStringList names;
    QHash<QString, QString> paths;

    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = topLevelItem(i);
        // The gate comes before the search test, so a matching title cannot bring a gated category
        // back.
        if (!isGateOpen(currentModel) && category->data(0, GatedCategoryRole).toBool()) {
            category->setHidden(true);
            continue;
        }
        const QString title = category->data(0, DisplayNameRole).toString();
        // A title match ends here: the rows are not tested, keep their state from the previous
        // pass and add nothing to the result.
        if (search && title.contains(searchContent, Qt::CaseSensitive)) {
            setRowShown(category, true);
            continue;
        }
        const bool custom = !search && title == customTitle;
        bool anyShown = false;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            const bool shown = passesRowTests(row, deviceUUID, search, custom);
            setRowShown(row, shown);
            if (!shown)
                continue;
            anyShown = true;
            const QString folder = row->data(0, PluginFolderRole).toString();
            names.append(folder);
            paths.insert(folder, row->data(0, PluginsDirRole).toString());
        }
        // A search opens categories with hits; clearing it does not close them again.
        if (anyShown && search && !category->isExpanded()) {
            category->setExpanded(true);
            category->setData(0, CategoryExpandedRole, true);
            viewport()->update();
        }
        setRowShown(category, anyShown);
    }

    // Created on the first pass and reused; as a child of the tree it is deleted with it.
    if (!searchFailureLabel)
        searchFailureLabel = new QLabel(this);
    searchFailureLabel->setFixedWidth(width());
    searchFailureLabel->setStyleSheet(QStringLiteral("QLabel { background-color: rgb(165, 45, 45); font-size: 16px; }"));
    searchFailureLabel->setAlignment(Qt::AlignCenter);
    searchFailureLabel->hide();
    int visible = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (!topLevelItem(i)->isHidden())
            ++visible;
    }
    if (KVCoreConfiguration::getSoftwareUUID() != QLatin1String("DTX-ONE") && visible == 0 && search) {
        searchFailureLabel->setText(LanguageUtilities::instance()->getTranslation(
            QStringLiteral("SearchFailureWarning"), QStringLiteral("You are using search\nNo matching apps found")));
        searchFailureLabel->show();
    }

    // Names were added once per visible row. Only the first of each is kept, so rows from A, A, B
    // give A, B in tree order.
    names.removeDuplicates();
    QJsonArray result;
    for (const QString &name : names)
        result.append(QJsonObject{{QStringLiteral("pluginName"), name}, {QStringLiteral("pluginPath"), paths.value(name)}});
    return result;
}

QJsonArray KVActionTreeWidget::setCurrentController(QString controller)
{
    currentController = controller;
    return updatePluginsDisplay(Utilities::getCurrentDevice());
}

void KVActionTreeWidget::onSearchContentChanged(QString content)
{
    searchContent = content;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

void KVActionTreeWidget::onCancelSearch()
{
    searchContent.clear();
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

void KVActionTreeWidget::onNormalSetup()
{
    multiActionSetup = false;
    knobOperatingGroupSetup = false;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

void KVActionTreeWidget::onMulticationsSetup()
{
    multiActionSetup = true;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

void KVActionTreeWidget::onKnobOperatingGroupActionSetup()
{
    // Both flags are needed, as passesRowTests looks at the knob flag only in multi-action mode.
    multiActionSetup = true;
    knobOperatingGroupSetup = true;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

QString KVActionTreeWidget::customCategoryTitle()
{
    // The filter pass finds the custom category by this text, so the category has to be titled
    // with it.
    return LanguageUtilities::instance()->getTranslation(QStringLiteral("Custom"), QStringLiteral("自定义"));
}
