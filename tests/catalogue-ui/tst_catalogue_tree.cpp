#include "../keys/KeySlotFixture.h"
#include "CatalogueFixture.h"
#include "catalogue-ui/KVActionAvailability.h"
#include "catalogue-ui/DefaultKeyAction.h"
#include "catalogue-ui/KVSearchBox.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVKeyInteraction.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <vector>

using namespace CatalogueFixture;

namespace {

const char *kModel = "Vorsk-Wb5";

QStringList shownTitles(KVActionTreeWidget *tree)
{
    QStringList titles;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!tree->topLevelItem(i)->isHidden())
            titles << tree->topLevelItem(i)->data(0, DisplayNameRole).toString();
    }
    return titles;
}

QStringList pluginNames(const QJsonArray &array, const QString &suffix = ".quavenPlugin")
{
    QStringList names;
    for (const QJsonValue &value : array) {
        const QString name = value.toObject().value("pluginName").toString();
        if (name.endsWith(suffix))
            names << name.section('.', 2, 2);
    }
    return names;
}

void mouseMove(QWidget *viewport, const QPoint &to)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

} // namespace

// The catalogue built from the staged built-in plugins and from store plugin
// fixtures: rows per model and tab, search, set-up modes, drags and the palette.
class TestCatalogueTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        writeStorePlugin("com.example.alpha.quavenPlugin", "Alpha Tools",
                         {action("test.alpha.key", "alpha-key"), action("test.alpha.knob", "Alpha Knob", {{"Controllers", QJsonArray{"Knob"}}}),
                          action("test.alpha.info", "Alpha Info", {{"Controllers", QJsonArray{"Keypad", "Information"}}}),
                          action("test.alpha.step", "Alpha Step",
                                 {{"OnlySupportedInMultiActions", true}, {"SupportedInMultiActions", false}}),
                          action("test.alpha.hidden", "Alpha Hidden", {{"VisibleInActionsList", false}}),
                          action("com.brightwell.keyvane.page.change", "Alpha Page"),
                          action("com.brightwell.keyvane.system.hotkey", "Alpha Hotkey"),
                          action("test.alpha.solo", "Alpha Solo", {{"SupportedInMultiActions", false}})},
                         QJsonObject{{"test.alpha.key", QJsonObject{{"Name", "Alpha Key"}}}});
        writeStorePlugin("com.example.beta.quavenPlugin", "",
                         {action("test.beta.key", "Beta Key"), action("com.brightwell.keyvane.page.change", "Beta Page"),
                          action("test.beta.solo", "Beta Solo", {{"SupportedInMultiActions", false}})});
        writeStorePlugin("com.example.gamma.quavenPlugin", "Gamma", {action("test.gamma.key", "Gamma Key")});
        writeStorePlugin("com.example.epsilon.quavenPlugin", "", {action("test.epsilon.key", "Epsilon Key")});
        writeStoreCache({{"com.example.alpha.quavenPlugin", {kModel}},
                         {"com.example.gamma.quavenPlugin", {"Keyvane[Q48]"}}});
        Utilities::saveCurrentDevice(kModel);
        tree = new KVActionTreeWidget;
    }

    void cleanupTestCase()
    {
        delete tree;
        KVPluginManager::release();
        KVProfileManager::release();
    }

    void init()
    {
        KVCoreConfiguration::setBrandKeyForTesting({});
        KVKeyInteraction::setDragRunner({});
        Utilities::saveCurrentDevice(kModel);
        tree->onCancelSearch();
        tree->onNormalSetup();
        tree->setCurrentController("Keypad");
    }

    // ---- Built-in categories ----------------------------------------------------

    void builtInCatalogueOfTheModel()
    {
        // Categories without rows (sound, OBS), the gated ones (monitor, chat)
        // and those offered to other models (network, plain text) stay hidden.
        const QString brand = KVCoreConfiguration::getCategory();
        const QString pluginsDir = KVActionTreeWidget::builtInPluginsDir();
        auto title = [&](const char *folder) { return Utilities::getPluginCategory(folder, pluginsDir, brand, KVCoreConfiguration::getSoftwareUUID()); };
        QCOMPARE(tree->topLevelItemCount(), 10 + 3);
        QStringList expected{brand, title("com.brightwell.keyvane.system.website.kvPlugin"),
                             title("com.brightwell.keyvane.touchbar.kvPlugin"),
                             title("com.brightwell.keyvane.multiactions.kvPlugin"), "Alpha Tools",
                             KVActionTreeWidget::customCategoryTitle()};
        QCOMPARE(shownTitles(tree), expected);

        int rows = 0;
        for (int i = 0; i < 4; ++i) {
            QTreeWidgetItem *category = findCategory(tree, expected.at(i));
            QVERIFY(category);
            QVERIFY(!category->isHidden());
            for (int r = 0; r < category->childCount(); ++r) {
                QTreeWidgetItem *row = category->child(r);
                if (row->isHidden())
                    continue;
                ++rows;
                const QString name = row->data(0, DisplayNameRole).toString();
                QVERIFY2(!name.isEmpty() && !name.contains("com."), qPrintable(uuidOf(row)));
                QVERIFY2(QImageReader(row->data(0, IconPathRole).toString()).canRead(), qPrintable(uuidOf(row)));
                QVERIFY(row->data(0, DeviceModelsRole).toStringList().contains(kModel));
            }
        }
        QVERIFY(rows > 20);
        QCOMPARE(findRow(tree, "com.brightwell.keyvane.system.website")->data(0, DisplayNameRole).toString(),
                 QString("Website"));
        QCOMPARE(findRow(tree, "com.brightwell.keyvane.system.website")->data(0, Qt::ToolTipRole).toString(),
                 QString("Open a web page in the browser"));
        // Every category icon is compiled in.
        for (int i = 0; i < 10; ++i)
            QVERIFY(!QPixmap(tree->topLevelItem(i)->data(0, IconPathRole).toString()).isNull());
    }

    void builtInRowsPerRule_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("shown");
        QTest::newRow("website") << "com.brightwell.keyvane.system.website" << true << true;
        QTest::newRow("page change") << "com.brightwell.keyvane.page.change" << true << true;
        QTest::newRow("delay only in multi-actions") << "com.brightwell.keyvane.multiactions.delay" << true << false;
        QTest::newRow("toggle offered nowhere") << "com.brightwell.keyvane.multiactions.toggle" << true << false;
        QTest::newRow("gated monitor") << "com.brightwell.stream.cpu" << true << false;
        QTest::newRow("knob-only action") << "com.tollmark.keyvane.knob.hotkey" << true << false;
    }

    void builtInRowsPerRule()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, exists);
        QFETCH(bool, shown);
        QTreeWidgetItem *row = findRow(tree, uuid, ".kvPlugin");
        QCOMPARE(row != nullptr, exists);
        if (row)
            QCOMPARE(!row->isHidden() && !row->parent()->isHidden(), shown);
    }

    void gatedCategoriesOpenOnTheirModels()
    {
        QTreeWidgetItem *monitor = findRow(tree, "com.brightwell.stream.cpu")->parent();
        QVERIFY(monitor->data(0, GatedCategoryRole).toBool());
        QVERIFY(monitor->isHidden());
        Utilities::saveCurrentDevice("PELTRIX-STREAM");
        tree->setCurrentController("Keypad");
        QVERIFY(!monitor->isHidden());
        QVERIFY(!findRow(tree, "com.brightwell.stream.cpu")->isHidden());
    }

    void paletteCollectsWithoutOpenAppsAndVolume()
    {
        QVERIFY(tree->defaultActions.size() >= 9);
        QCOMPARE(tree->defaultActions.size(), tree->defaultActionNames.size());
        QCOMPARE(tree->defaultActions.first().UUID, QString("com.brightwell.keyvane.system.website"));
        QCOMPARE(tree->defaultActionNames.first(), QString("Website"));
        for (const ActionData &action : std::as_const(tree->defaultActions)) {
            QVERIFY(action.UUID != "com.brightwell.keyvane.system.openApps");
            QVERIFY(action.UUID != "com.brightwell.keyvane.system.volume");
            QVERIFY(action.UUID != "com.brightwell.keyvane.touchbar.mute"); // the touch bar is not collected
        }
    }

    void builtInPluginsWithCodeAreStarted()
    {
        const QString dir = KVActionTreeWidget::builtInPluginsDir();
        for (const char *folder : {"com.brightwell.keyvane.system.monitor.kvPlugin", "com.tollmark.keyvane.discord.kvPlugin"})
            QCOMPARE(KVPluginManager::instance()->getPluginCode(folder, dir).pluginName, QString(folder));
    }

    // ---- Filter -------------------------------------------------------------------

    void rowsPerTab_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("plugins");
        const QString page = "com.brightwell.keyvane.page.change";
        const QString hotkey = "com.brightwell.keyvane.system.hotkey";
        QTest::newRow("keypad") << kModel << "Keypad"
                                << QStringList{"alpha/test.alpha.key", "alpha/test.alpha.info", "alpha/" + page,
                                               "alpha/" + hotkey, "alpha/test.alpha.solo", "beta/test.beta.key",
                                               "beta/" + page, "beta/test.beta.solo", "epsilon/test.epsilon.key"}
                                << QStringList{"alpha", "beta", "epsilon"};
        QTest::newRow("information") << kModel << "Information" << QStringList{"alpha/test.alpha.info"}
                                     << QStringList{"alpha"};
        QTest::newRow("knob") << kModel << "Knob" << QStringList{"alpha/test.alpha.knob"} << QStringList{"alpha"};
        QTest::newRow("secondary screen") << kModel << "SecondaryScreen" << QStringList{} << QStringList{};
        QTest::newRow("other model") << "Keyvane[Q48]" << "Keypad"
                                     << QStringList{"beta/test.beta.key", "beta/" + page, "beta/test.beta.solo",
                                                    "epsilon/test.epsilon.key", "gamma/test.gamma.key"}
                                     << QStringList{"beta", "epsilon", "gamma"};
        QTest::newRow("case of the controller") << kModel << "keypad" << QStringList{} << QStringList{};
    }

    void rowsPerTab()
    {
        QFETCH(QString, model);
        QFETCH(QString, controller);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, plugins);
        Utilities::saveCurrentDevice(model);
        const QJsonArray result = tree->setCurrentController(controller);
        QCOMPARE(shownRows(tree), rows);
        QCOMPARE(pluginNames(result), plugins);
        QStringList all;
        for (const QJsonValue &value : result)
            all << value.toObject().value("pluginName").toString();
        QCOMPARE(all.removeDuplicates(), 0);
        for (const QJsonValue &value : result) {
            if (value.toObject().value("pluginName").toString().endsWith(".quavenPlugin"))
                QCOMPARE(value.toObject().value("pluginPath").toString(), Utilities::getKeyvanePluginsPath());
        }
    }

    void storeRowsLocalisedAndRoled()
    {
        QTreeWidgetItem *row = findRow(tree, "test.alpha.key");
        QCOMPARE(row->data(0, DisplayNameRole).toString(), QString("Alpha Key"));
        QCOMPARE(row->data(0, Qt::ToolTipRole).toString(), QString("alpha-key tip"));
        QCOMPARE(row->data(0, DeviceModelsRole).toStringList(), QStringList{kModel});
        QCOMPARE(row->parent()->data(0, PluginFolderRole).toString(), QString("com.example.alpha.quavenPlugin"));
        QVERIFY(row->parent()->data(0, NewMarkRole).toBool());
        // Two plugins without a category share one custom category.
        QCOMPARE(findRow(tree, "test.beta.key")->parent(), findRow(tree, "test.epsilon.key")->parent());
        QCOMPARE(findRow(tree, "test.beta.key")->parent()->data(0, IconPathRole).toString(),
                 QString(":/images/CategoryIcon/customplugin.png"));
        QVERIFY(!findRow(tree, "test.beta.key")->parent()->data(0, NewMarkRole).toBool());
    }

    void setupModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        const QString page = "com.brightwell.keyvane.page.change";
        const QString hotkey = "com.brightwell.keyvane.system.hotkey";
        QTest::newRow("multi-action") << "multi" << ""
                                      << QStringList{"alpha/test.alpha.key", "alpha/test.alpha.info",
                                                     "alpha/test.alpha.step", "alpha/" + hotkey, "beta/test.beta.key",
                                                     "beta/" + page, "epsilon/test.epsilon.key"};
        QTest::newRow("knob group") << "knob" << ""
                                    << QStringList{"alpha/" + hotkey, "beta/test.beta.key", "beta/" + page,
                                                   "epsilon/test.epsilon.key"};
        QTest::newRow("multi-action search") << "multi" << "Page" << QStringList{"alpha/" + page, "beta/" + page};
        QTest::newRow("knob group search") << "knob" << "Key"
                                           << QStringList{"alpha/test.alpha.key", "beta/test.beta.key",
                                                          "epsilon/test.epsilon.key"};
    }

    void setupModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        const QStringList normal = shownRows(tree);
        QTreeWidgetItem *hotkeySwitch = findRow(tree, "com.brightwell.keyvane.system.hotkeySwitch");
        QTreeWidgetItem *builtInHotkey = findRow(tree, "com.brightwell.keyvane.system.hotkey", ".kvPlugin");
        QVERIFY(!hotkeySwitch->isHidden());
        if (mode == "multi")
            tree->onMulticationsSetup();
        else
            tree->onKnobOperatingGroupActionSetup();
        if (!search.isEmpty())
            tree->onSearchContentChanged(search);
        QCOMPARE(shownRows(tree), rows);
        if (search.isEmpty()) {
            QVERIFY(hotkeySwitch->isHidden());
            QVERIFY(!builtInHotkey->isHidden());
        }
        if (mode == "knob" && search.isEmpty()) {
            QTreeWidgetItem *toolbox = builtInHotkey->parent();
            for (int r = 0; r < toolbox->childCount(); ++r)
                QCOMPARE(toolbox->child(r)->isHidden(), toolbox->child(r) != builtInHotkey);
        }
        tree->onCancelSearch();
        tree->onNormalSetup();
        QCOMPARE(shownRows(tree), normal);
        QVERIFY(!tree->isKnobOperatingGroupSetup());
    }

    void multiActionCallKeepsKnobMode()
    {
        tree->onKnobOperatingGroupActionSetup();
        tree->onMulticationsSetup();
        QVERIFY(tree->isKnobOperatingGroupSetup());
        QCOMPARE(shownRows(tree).first(), QString("alpha/com.brightwell.keyvane.system.hotkey"));
    }

    // ---- Search --------------------------------------------------------------------

    void searchTypingNarrowsAndClearRestores()
    {
        KVSearchWidget bar;
        connect(&bar, &KVSearchWidget::sigSearchContentChanged, tree, &KVActionTreeWidget::onSearchContentChanged);
        connect(&bar, &KVSearchWidget::sigCancelSearch, tree, &KVActionTreeWidget::onCancelSearch);
        const QStringList before = shownRows(tree);
        QTreeWidgetItem *custom = findRow(tree, "test.beta.key")->parent();
        custom->setExpanded(false);

        bar.show();
        QTest::keyClicks(bar.getSearchBox(), "Beta");
        QCOMPARE(shownRows(tree), (QStringList{"beta/test.beta.key", "beta/com.brightwell.keyvane.page.change",
                                               "beta/test.beta.solo"}));
        QVERIFY(custom->isExpanded());
        QVERIFY(custom->data(0, CategoryExpandedRole).toBool());
        QVERIFY(tree->getSearchFailureLabel()->isHidden());

        // Case-sensitive: nothing holds "beta" in lower case.
        bar.getSearchBox()->clear();
        QTest::keyClicks(bar.getSearchBox(), "beta");
        QCOMPARE(shownRows(tree), QStringList());
        QCOMPARE(shownTitles(tree), QStringList());
        QVERIFY(!tree->getSearchFailureLabel()->isHidden());
        QCOMPARE(tree->getSearchFailureLabel()->text(), QString("You are using search\nNo matching apps found"));

        QTest::mouseClick(bar.getSearchBox()->getClearButton(), Qt::LeftButton);
        QVERIFY(bar.getSearchBox()->text().isEmpty());
        QVERIFY(tree->getSearchFailureLabel()->isHidden());
        QCOMPARE(shownRows(tree), before);
        QVERIFY(custom->isExpanded()); // a search never collapses
    }

    void searchFailureLabelPerBrand_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<bool>("shown");
        QTest::newRow("default brand") << "" << true;
        QTest::newRow("brand without the label") << "DTX_ONE" << false; // software UUID "DTX-ONE"
    }

    void searchFailureLabelPerBrand()
    {
        QFETCH(QString, brand);
        QFETCH(bool, shown);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        tree->onSearchContentChanged("zz-no-such-action");
        QCOMPARE(!tree->getSearchFailureLabel()->isHidden(), shown);
    }

    void searchHittingACategoryTitleShowsItAsItWas()
    {
        tree->setCurrentController("Knob");
        QTreeWidgetItem *alpha = findCategory(tree, "Alpha Tools");
        alpha->setExpanded(false);
        tree->onSearchContentChanged("Tools");
        QVERIFY(!alpha->isHidden());
        QVERIFY(!alpha->isExpanded());
        QCOMPARE(shownRows(tree), QStringList{"alpha/test.alpha.knob"}); // rows as the Knob pass left them
    }

    // ---- Drag source ------------------------------------------------------------------

    void categoryPressTogglesAndStartsNoDrag()
    {
        tree->resize(260, 600);
        tree->show();
        int drags = 0;
        KVKeyInteraction::setDragRunner([&](QDrag *, Qt::DropActions) {
            ++drags;
            return Qt::IgnoreAction;
        });
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setExpanded(false);
        QTreeWidgetItem *toolbox = findRow(tree, "com.brightwell.keyvane.system.website")->parent();
        const QPoint at = tree->visualItemRect(toolbox).center();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(toolbox->isExpanded());
        QVERIFY(toolbox->data(0, CategoryExpandedRole).toBool());
        mouseMove(tree->viewport(), at + QPoint(40, 40));
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
        // A double click is a press and a double-click press: toggled twice.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), tree->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tree->viewport(), &event);
        }
        QVERIFY(toolbox->isExpanded());
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!toolbox->isExpanded());
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(drags, 0);
    }

    void rowDraggedOntoAKeyInstallsTheAction()
    {
        KeySlotFixture::makeProfile();
        tree->resize(260, 600);
        tree->show();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setExpanded(false);
        QTreeWidgetItem *row = findRow(tree, "com.brightwell.keyvane.system.website");
        row->parent()->setExpanded(true);
        tree->scrollToItem(row);
        const QPoint at = tree->visualItemRect(row).center();

        KeySlotFixture::Key key(kModel, 10);
        int drags = 0;
        QMimeData *dragged = nullptr;
        KVKeyInteraction::setDragRunner([&](QDrag *drag, Qt::DropActions actions) {
            ++drags;
            dragged = drag->mimeData();
            [&] { QCOMPARE(actions, Qt::DropActions(Qt::MoveAction)); }();
            QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(key.label.get(), &enter);
            if (!enter.isAccepted())
                return Qt::IgnoreAction;
            QDropEvent drop(QPointF(5, 5), Qt::MoveAction, dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(key.label.get(), &drop);
            return drop.isAccepted() ? Qt::MoveAction : Qt::IgnoreAction;
        });

        const int distance = QApplication::startDragDistance();
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        mouseMove(tree->viewport(), at + QPoint(distance - 1, 0));
        QCOMPARE(drags, 0);
        mouseMove(tree->viewport(), at + QPoint(distance - 2, 2)); // Manhattan distance reached
        QCOMPARE(drags, 1);
        QVERIFY(dragged);
        QCOMPARE(dragged->objectName(), QString("kvAction"));
        QVERIFY(dragged->formats().isEmpty());
        QCOMPARE(dragged->property("kvActionData").toJsonObject(), row->data(0, ActionObjectRole).toJsonObject());
        QCOMPARE(dragged->property("kvPluginName").toString(), QString("com.brightwell.keyvane.system.website.kvPlugin"));
        QCOMPARE(dragged->property("kvPluginDirPath").toString(), KVActionTreeWidget::builtInPluginsDir());
        QCOMPARE(dragged->property("kvPluginData").toJsonObject().value("PrivateAPI").toBool(), true);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);

        const QPoint p = Utilities::getCoordinatesByLocation(kModel, 10);
        const QJsonObject stored = KeySlotFixture::storedAction(QString("%1,%2").arg(p.x()).arg(p.y()));
        QCOMPARE(stored.value("UUID").toString(), QString("com.brightwell.keyvane.system.website"));
        QCOMPARE(stored.value("Settings").toObject(), (QJsonObject{{"openInBrowser", true}, {"path", ""}}));
    }

    void cancelledDragDisarms()
    {
        tree->resize(260, 600);
        tree->show();
        QTreeWidgetItem *row = findRow(tree, "com.brightwell.keyvane.system.website");
        row->parent()->setExpanded(true);
        tree->scrollToItem(row);
        const QPoint at = tree->visualItemRect(row).center();
        int drags = 0;
        KVKeyInteraction::setDragRunner([&](QDrag *, Qt::DropActions) {
            ++drags;
            return Qt::IgnoreAction;
        });
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        mouseMove(tree->viewport(), at + QPoint(30, 0));
        mouseMove(tree->viewport(), at + QPoint(60, 0));
        QCOMPARE(drags, 1);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    }

    // ---- Palette and singleton ---------------------------------------------------------------

    void paletteFillsTheKeysItIsHanded()
    {
        KeySlotFixture::makeProfile();
        std::vector<std::unique_ptr<KeySlotFixture::Key>> keys;
        QList<KVActionCanvasLabel *> labels;
        for (int i = 0; i < 9; ++i) {
            keys.push_back(std::make_unique<KeySlotFixture::Key>(kModel, i));
            keys.back()->label->setObjectName("DefaultAction");
            labels << keys.back()->label.get();
        }
        DefaultKeyAction palette;
        palette.initKeyAction(labels);
        auto *grid = palette.findChild<QGridLayout *>();
        QVERIFY(grid);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(labels.at(i)->getActionData().UUID, tree->defaultActions.at(i).UUID);
            QCOMPARE(labels.at(i)->property("kvActionData").toJsonObject().value("UUID").toString(),
                     tree->defaultActions.at(i).UUID);
            QCOMPARE(grid->itemAtPosition(2 * (i / 3), i % 3)->widget(), labels.at(i));
            auto *caption = qobject_cast<QLabel *>(grid->itemAtPosition(2 * (i / 3) + 1, i % 3)->widget());
            QVERIFY(caption);
            QCOMPARE(caption->text(), tree->defaultActionNames.at(i));
            QCOMPARE(caption->font().pointSize(), 8);
        }
        for (auto &key : keys)
            key->label->setParent(nullptr); // the fixture owns them
    }

    // The view's palette keys belong to no profile: filling them stores
    // nothing and reports no missing profile.
    void paletteKeysOfNoProfileStoreNothing()
    {
        KeySlotFixture::makeProfile();
        const QByteArray manifest = KVTest::readFile(KeySlotFixture::manifestPath());
        KVDevice device;
        device.setCurrentDeviceUUID(kModel);
        QWidget view;
        QList<KVActionCanvasLabel *> labels;
        for (int i = 6; i <= 14; ++i) {
            auto *key = new KVActionCanvasLabel(&device, &view);
            key->setLocation(i);
            key->setController("Keypad");
            key->setObjectName("DefaultAction");
            labels << key;
        }
        KVTest::recordLog();
        KVTest::clearLog();
        DefaultKeyAction palette;
        palette.initKeyAction(labels);
        QCOMPARE(KVTest::loggedOfType(QtCriticalMsg), QStringList());
        QCOMPARE(KVTest::readFile(KeySlotFixture::manifestPath()), manifest);
        for (int i = 0; i < labels.size() && i < tree->defaultActions.size(); ++i) {
            QCOMPARE(labels.at(i)->getActionData().UUID, tree->defaultActions.at(i).UUID);
            // The palette key still has its own context for the drags it starts.
            QVERIFY(!labels.at(i)->getContext().isEmpty());
        }
    }

    void paletteLeavesOutKeysBeyondTheActions()
    {
        KeySlotFixture::makeProfile();
        const int actions = tree->defaultActions.size();
        std::vector<std::unique_ptr<KeySlotFixture::Key>> keys;
        QList<KVActionCanvasLabel *> labels;
        for (int i = 0; i < actions + 2; ++i) {
            keys.push_back(std::make_unique<KeySlotFixture::Key>(kModel, i % 15));
            labels << keys.back()->label.get();
        }
        DefaultKeyAction palette;
        palette.initKeyAction(labels);
        int captions = 0;
        for (QLabel *label : palette.findChildren<QLabel *>())
            captions += qobject_cast<KVActionCanvasLabel *>(label) ? 0 : 1;
        QCOMPARE(captions, actions);
        QVERIFY(labels.last()->getActionData().UUID.isEmpty());
        for (auto &key : keys)
            key->label->setParent(nullptr);
    }

    void defaultModelCatalogue()
    {
        // The brand's default model is one of the five without page and
        // profile folders: brightness moves into the toolbox.
        const QString model = KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
        QVERIFY(KVActionAvailability::isHardwareFamily(model));
        QCOMPARE(KVActionTreeWidget::GetInstance(), tree);
        writeStoreCache({{"com.example.alpha.quavenPlugin", {kModel}},
                         {"com.example.gamma.quavenPlugin", {"Keyvane[Q48]"}}}); // the key fixtures wiped it
        Utilities::saveCurrentDevice(model);
        auto *second = new KVActionTreeWidget;
        QCOMPARE(KVActionTreeWidget::GetInstance(), second);
        second->setCurrentController("Keypad");

        QTreeWidgetItem *toolbox = second->topLevelItem(1);
        const QString dir = KVActionTreeWidget::builtInPluginsDir();
        auto title = [&](const char *folder) {
            return Utilities::getPluginCategory(folder, dir, KVCoreConfiguration::getCategory(),
                                                KVCoreConfiguration::getSoftwareUUID());
        };
        QCOMPARE(shownTitles(second),
                 (QStringList{title("com.brightwell.keyvane.system.website.kvPlugin"),
                              title("com.brightwell.keyvane.touchbar.kvPlugin"),
                              title("com.brightwell.keyvane.multiactions.kvPlugin"),
                              KVActionTreeWidget::customCategoryTitle()}));
        QCOMPARE(second->topLevelItem(0)->childCount(), 0);
        int knobGroup = -1;
        int brightness = -1;
        for (int r = 0; r < toolbox->childCount(); ++r) {
            if (uuidOf(toolbox->child(r)) == "com.brightwell.keyvane.system.KnobOperatingGroup")
                knobGroup = r;
            if (uuidOf(toolbox->child(r)) == "com.brightwell.keyvane.device.brightness")
                brightness = r;
        }
        QVERIFY(knobGroup >= 0);
        QCOMPARE(brightness, knobGroup + 1);
        int shown = 0;
        for (int i = 0; i < 10; ++i) {
            QTreeWidgetItem *category = second->topLevelItem(i);
            for (int r = 0; r < category->childCount() && !category->isHidden(); ++r) {
                QTreeWidgetItem *row = category->child(r);
                if (row->isHidden())
                    continue;
                ++shown;
                QVERIFY2(!row->data(0, DisplayNameRole).toString().isEmpty(), qPrintable(uuidOf(row)));
                QVERIFY2(QImageReader(row->data(0, IconPathRole).toString()).canRead(), qPrintable(uuidOf(row)));
            }
        }
        QVERIFY(shown > 20);
        QVERIFY(!findRow(second, "com.brightwell.keyvane.system.super.hotkey")->isHidden());
        QCOMPARE(second->topLevelItem(0)->sizeHint(0), QSize(260, 50));

        // Built once: a later model changes no folder choice.
        Utilities::saveCurrentDevice(kModel);
        second->setCurrentController("Keypad");
        QCOMPARE(second->topLevelItem(0)->childCount(), 0);
        delete second;
        QCOMPARE(KVActionTreeWidget::GetInstance(), nullptr);
    }

private:
    KVActionTreeWidget *tree = nullptr;
};

KV_TEST_MAIN(TestCatalogueTree)
#include "tst_catalogue_tree.moc"
