/*
 * Builds the catalogue tree and fills it with the built-in categories. The constructor sets the
 * look for the running brand, creates the marks and the delegate that paints with them, then loads
 * the built-in rows and, for brands other than Kavrel, the store plugins. loadPrivatePlugins
 * fetches the built-in manifests once, makes the categories with addCategory and passes them to
 * loadPrivatePluginActions, which adds the action rows. What a row needs later is kept in its item
 * roles, which painting, filtering and dragging read back.
 */
#include "catalogue-ui/KVActionTreeWidget.h"

#include "catalogue-ui/KVActionAvailability.h"
#include "catalogue-ui/KVActionTreeWidgetItemDelegate.h"
#include "catalogue-ui/KVPluginMarks.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "plugins/KVPluginManager.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>

namespace {

KVActionTreeWidget *KVActionTreeWidgetHandle = nullptr;

// Compared with the software UUID, not with a device model: a match leaves the brightness plugin
// out of the first category.
const char *const kBrandOnlyHardware = "BORVIK_DECK";

QString category(const QString &folder, const QString &pluginsDir, const QString &brandCategory,
                 const QString &brandKey)
{
    return Utilities::getPluginCategory(folder, pluginsDir, brandCategory, brandKey);
}

} // namespace

KVActionTreeWidget::KVActionTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    resetPressState();
    KVActionTreeWidgetHandle = this;
    applyStyleSheet();

    // Has to come before any rows are loaded, because their size hints take width(), which is 260
    // from here on.
    setFixedWidth(260);
    header()->hide();
    setRootIsDecorated(false);
    setExpandsOnDoubleClick(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIndentation(0);

    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    QColor categoryColor(84, 84, 84);
    QColor rowColor(35, 35, 35);
    if (brand == QLatin1String("BORVIK_DECK")) {
        categoryColor = QColor(50, 51, 56);
    } else if (brand == QLatin1String("Xalith")) {
        categoryColor = QColor(44, 3, 50);
        rowColor = QColor(112, 41, 121);
    }
    // marks and delegate are children of this widget and go with it; setItemDelegate itself takes
    // no ownership.
    marks = new KVPluginMarks(KVPluginMarks::defaultFilePath(), this);
    delegate = new KVActionTreeWidgetItemDelegate(categoryColor, rowColor, this);
    delegate->setPluginMarks(marks);
    setItemDelegate(delegate);
    // The view's own dragging is off, as eventFilter watches the mouse and starts the drag with
    // its own payload.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);

    // itemEntered is emitted only while mouse tracking is on. The event filter sits on the
    // viewport because that child, not the tree widget, receives the mouse events.
    viewport()->setAttribute(Qt::WA_MouseTracking);
    viewport()->installEventFilter(this);
    connect(this, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem *, int) {
        KVClock::singleShot(20, this, [this] { update(); });
    });

    modelGroupA = KVActionAvailability::modelGroupA();
    modelGroupB = KVActionAvailability::modelGroupB();
    modelGroupC = KVActionAvailability::modelGroupC();
    modelGroupD = KVActionAvailability::modelGroupD();
    modelGroupE = KVActionAvailability::modelGroupE();
    allModels = modelGroupA + modelGroupB + modelGroupC + modelGroupD;

    loadPrivatePlugins();
    if (brand != QLatin1String("Kavrel"))
        loadThirdPartyPlugins();
}

KVActionTreeWidget::~KVActionTreeWidget()
{
    // marks is a child object and is deleted only later, in the base class destructor, so it can
    // still be flushed here.
    if (marks)
        marks->flush();
    // A newer catalogue may have taken over the pointer. If A is built, then B, destroying A
    // leaves B registered.
    if (KVActionTreeWidgetHandle == this)
        KVActionTreeWidgetHandle = nullptr;
}

KVActionTreeWidget *KVActionTreeWidget::GetInstance()
{
    return KVActionTreeWidgetHandle;
}

void KVActionTreeWidget::applyStyleSheet()
{
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    QString path = QStringLiteral(":/qss/ActionTreeWidget_jm46.qss");
    if (brand == QLatin1String("BORVIK_DECK"))
        path = QStringLiteral(":/qss/ActionTreeWidget_BORVIK_DECK.qss");
    else if (brand == QLatin1String("Xalith"))
        path = QStringLiteral(":/qss/ActionTreeWidget_Xalith.qss");
    QFile file(path);
    QString sheet;
    // If the resource cannot be opened the sheet stays empty, and setting it drops any earlier
    // sheet of this widget.
    if (file.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(file.readAll());
    setStyleSheet(sheet);
}

QString KVActionTreeWidget::builtInPluginsDir()
{
    return QDir::toNativeSeparators(QDir(Utilities::getResourcesPath() + QStringLiteral("/plugins")).absolutePath());
}

QTreeWidgetItem *KVActionTreeWidget::addCategory(const QString &icon, const QString &title,
                                                 const QStringList &models)
{
    // The 0 selects the constructor that takes an item type, so the row starts without a parent;
    // addTopLevelItem then gives it to the tree, which owns it.
    auto *item = new QTreeWidgetItem(0);
    item->setSizeHint(0, QSize(width(), 50));
    item->setData(0, IsCategoryRole, true);
    item->setData(0, IconPathRole, icon);
    item->setData(0, DisplayNameRole, title);
    // Has to be kept in step with the item's real expansion, since the delegate picks the arrow
    // from this role.
    item->setData(0, CategoryExpandedRole, false);
    item->setData(0, DeviceModelsRole, models);
    addTopLevelItem(item);
    return item;
}

void KVActionTreeWidget::loadPrivatePlugins()
{
    // A second run would repeat the categories and the entries in defaultActions, so the flag is
    // set before any work is done.
    if (privatePluginsLoaded)
        return;
    privatePluginsLoaded = true;

    const QString pluginsDir = builtInPluginsDir();
    QHash<QString, QJsonObject> privatePlugins = KVPluginManager::instance()->getPrivatePluginsData();
    const QString brandCategory = KVCoreConfiguration::getCategory();
    const QString brand = KVCoreConfiguration::getSoftwareUUID();
    const bool obsEnabled = KVStoreCacheHandler::isPluginEnabled(QStringLiteral("OBS Studio"),
                                                                 QStringLiteral("com.brightwell.keyvane.obsstudio.kvPlugin"));
    // The order of the load calls is the order of the rows. With collect set, the plugin's actions
    // also go into defaultActions and defaultActionNames.
    auto load = [&](QTreeWidgetItem *item, const char *folder, bool collect = false) {
        loadPrivatePluginActions(item, privatePlugins, pluginsDir, QString::fromLatin1(folder), collect);
    };
    auto titleOf = [&](const char *folder) {
        return category(QString::fromLatin1(folder), pluginsDir, brandCategory, brand);
    };
    auto hardware = [] { return KVActionAvailability::isHardwareFamily(Utilities::getCurrentDevice()); };

    // The number given to forCategory belongs to the category, from 0 here up to 9 for the last
    // one, so it has to move along when categories are reordered.
    QTreeWidgetItem *brandRow = addCategory(QStringLiteral(":/images/CategoryIcon/keyvane.png"), brandCategory,
                                            KVActionAvailability::forCategory(0, obsEnabled));
    // On the hardware family this category gets no rows here, and brightness goes to the toolbox
    // below instead. The device is asked only during loading, so a later switch does not move
    // rows.
    if (!hardware()) {
        load(brandRow, "com.brightwell.keyvane.profile.openchild.kvPlugin");
        load(brandRow, "com.brightwell.keyvane.profile.rotate.kvPlugin");
        load(brandRow, "com.brightwell.keyvane.page.kvPlugin");
        if (brand != QLatin1String(kBrandOnlyHardware))
            load(brandRow, "com.brightwell.keyvane.device.brightness.kvPlugin");
    }

    // loadPrivatePluginActions recognises the toolbox by comparing its title with the one derived
    // from this same folder. Changing the folder here means changing kToolboxFolder too.
    QTreeWidgetItem *toolbox = addCategory(QStringLiteral(":/images/CategoryIcon/system.png"),
                                           titleOf("com.brightwell.keyvane.system.website.kvPlugin"),
                                           KVActionAvailability::forCategory(1, obsEnabled));
    load(toolbox, "com.brightwell.keyvane.system.website.kvPlugin", true);
    load(toolbox, "com.brightwell.keyvane.system.hotkey.kvPlugin", true);
    load(toolbox, "com.brightwell.keyvane.system.hotkeySwitch.kvPlugin", true);
    load(toolbox, "com.brightwell.keyvane.system.KnobOperatingGroup.kvPlugin");
    if (hardware()) {
        load(toolbox, "com.brightwell.keyvane.device.brightness.kvPlugin");
        load(toolbox, "com.brightwell.keyvane.pagebackorforword.kvPlugin");
    }
    load(toolbox, "com.brightwell.keyvane.system.super.hotkey.kvPlugin");
    load(toolbox, "com.brightwell.keyvane.mouse.event.kvPlugin", true);
    load(toolbox, "com.brightwell.keyvane.system.open.kvPlugin", true);
    load(toolbox, "com.brightwell.keyvane.system.text.kvPlugin", true);
    load(toolbox, "com.brightwell.keyvane.system.password.kvPlugin", true);

    // Created without rows; the filter pass hides a category with no visible child unless the
    // search text matches its title.
    addCategory(QStringLiteral(":/images/CategoryIcon/soundboard.png"),
                titleOf("com.brightwell.keyvane.soundboard.kvPlugin"), KVActionAvailability::forCategory(2, obsEnabled));

    QTreeWidgetItem *monitor = addCategory(QStringLiteral(":/images/CategoryIcon/pluginIcon.png"),
                                           titleOf("com.brightwell.keyvane.system.monitor.kvPlugin"),
                                           KVActionAvailability::forCategory(3, obsEnabled));
    load(monitor, "com.brightwell.keyvane.system.monitor.kvPlugin");

    QTreeWidgetItem *discord = addCategory(QStringLiteral(":/images/CategoryIcon/discord.png"),
                                           titleOf("com.tollmark.keyvane.discord.kvPlugin"),
                                           KVActionAvailability::forCategory(4, obsEnabled));
    load(discord, "com.tollmark.keyvane.discord.kvPlugin");

    QTreeWidgetItem *touchbar = addCategory(QStringLiteral(":/images/CategoryIcon/touchbar.png"),
                                            titleOf("com.brightwell.keyvane.touchbar.kvPlugin"),
                                            KVActionAvailability::forCategory(5, obsEnabled));
    load(touchbar, "com.brightwell.keyvane.touchbar.kvPlugin");

    QTreeWidgetItem *multi = addCategory(QStringLiteral(":/images/CategoryIcon/multiAction.png"),
                                         titleOf("com.brightwell.keyvane.multiactions.kvPlugin"),
                                         KVActionAvailability::forCategory(6, obsEnabled));
    // Collected after the toolbox plugins, so these actions end the default lists.
    load(multi, "com.brightwell.keyvane.multiactions.kvPlugin", true);

    addCategory(QStringLiteral(":/images/CategoryIcon/obsstudio.png"),
                titleOf("com.brightwell.keyvane.obsstudio.kvPlugin"), KVActionAvailability::forCategory(7, obsEnabled));

    QTreeWidgetItem *network = addCategory(QStringLiteral(":/images/CategoryIcon/network.png"),
                                           titleOf("com.brightwell.keyvane.network.kvPlugin"),
                                           KVActionAvailability::forCategory(8, obsEnabled));
    load(network, "com.brightwell.keyvane.network.kvPlugin");

    QTreeWidgetItem *plainText = addCategory(QStringLiteral(":/images/CategoryIcon/plainText.png"),
                                             titleOf("com.brightwell.keyvane.plain.text.kvPlugin"),
                                             KVActionAvailability::forCategory(9, obsEnabled));
    load(plainText, "com.brightwell.keyvane.plain.text.kvPlugin");
}
