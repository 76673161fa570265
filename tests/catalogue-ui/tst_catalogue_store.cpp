#include "CatalogueFixture.h"
#include "catalogue-ui/KVActionTreeWidgetItemDelegate.h"
#include "catalogue-ui/KVPluginMarks.h"
#include "catalogue/KVCoreConfiguration.h"
#include "keys/KVKeyInteraction.h"
#include "KVLibrary/PlatformSimulation.h"
#include "ManualClock.h"
#include "plugins/KVPluginManager.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidgetAction>

using namespace CatalogueFixture;

namespace {

const char *kModel = "Vorsk-Wb5";
const QString kMarked = "com.example.marked.quavenPlugin";
const QString kShared = "com.example.shared.quavenPlugin";
// Imported and store-page plugins end in ".kvPlugin".
const QString kOther = "com.example.other.kvPlugin";
const QString kKnobby = "com.example.knobby.kvPlugin";
const QString kSingle = "com.example.single.kvPlugin";

QString marksFile()
{
    return Utilities::getKeyvaneConfigPath() + "/PluginsConfig.plist";
}

// "true", "false" or "absent", as the file holds it.
QString markOnDisk(const QString &group, const QString &uuid)
{
    QSettings settings(marksFile(), QSettings::NativeFormat);
    const QVariant value = settings.value(group + "/" + uuid);
    return value.isValid() ? (value.toBool() ? "true" : "false") : "absent";
}

QStringList groupsOnDisk()
{
    return QSettings(marksFile(), QSettings::NativeFormat).childGroups();
}

int rowCount(KVActionTreeWidget *tree)
{
    int rows = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows += tree->topLevelItem(i)->childCount();
    return rows;
}

int knownStorePlugins()
{
    return KVPluginManager::instance()->getThirdPartyPluginsData().size();
}

} // namespace

// Store plugins in the catalogue: marks, the context menu and uninstall
// confirmation, and the load, show, hide, update and uninstall requests.
class TestCatalogueStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        writeStorePlugin(kMarked, "Marked", {action("test.marked.one", "Marked One"), action("test.marked.two", "Marked Two")});
        writeStorePlugin(kShared, "", {action("test.shared.key", "Shared Key")});
        writeStorePlugin(kOther, "", {action("test.other.key", "Other Key")});
        writeStorePlugin(kKnobby, "Knobby", {action("test.knobby.turn", "Knobby Turn", {{"Controllers", QJsonArray{"Knob"}}})});
        writeStorePlugin(kSingle, "Single", {action("test.single.key", "Single Key", {{"SupportedInMultiActions", false}})});
        Utilities::saveCurrentDevice(kModel);
        tree = new KVActionTreeWidget;
        tree->resize(260, 800);
    }

    void cleanupTestCase()
    {
        delete tree;
        KVPluginManager::release();
    }

    void init()
    {
        KVCoreConfiguration::setBrandKeyForTesting({});
        KVKeyInteraction::setMenuRunner({});
        PlatformSimulation::instance()->reset();
        Utilities::saveCurrentDevice(kModel);
        tree->onNormalSetup();
        tree->setCurrentController("Keypad");
    }

    // ---- Marks ------------------------------------------------------------------------

    void firstLoadMarksEveryAction()
    {
        QCOMPARE(markOnDisk(kMarked, "test.marked.one"), QString("true"));
        QCOMPARE(markOnDisk(kMarked, "test.marked.two"), QString("true"));
        QVERIFY(findRow(tree, "test.marked.one")->data(0, NewMarkRole).toBool());
        // Loading marks of known actions again changes nothing and writes nothing.
        const int writes = tree->pluginMarks()->writeCount();
        tree->pluginMarks()->markUnseen(kMarked, {"test.marked.one", "test.marked.two"});
        QCOMPARE(tree->pluginMarks()->writeCount(), writes);
    }

    void hoverClearsTheMarkOutsidePainting()
    {
        KVTest::ManualClock clock;
        QTreeWidgetItem *one = findRow(tree, "test.marked.one");
        QTreeWidgetItem *two = findRow(tree, "test.marked.two");
        QTreeWidgetItem *category = one->parent();
        auto *delegate = tree->itemDelegateOfRows();

        auto paint = [&](QTreeWidgetItem *item, bool hovered) {
            QImage image(260, 50, QImage::Format_ARGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 260, item->parent() ? 40 : 50);
            option.state = QStyle::State_Enabled;
            if (hovered)
                option.state |= QStyle::State_MouseOver;
            delegate->paint(&painter, option, tree->indexFromItem(item));
            painter.end();
            return image;
        };
        auto hasDot = [](const QImage &image) {
            const QColor c = image.pixelColor(259 - 16 + 4, 19 - 4 + 4);
            return c.blue() > 200 && c.red() < 60;
        };
        auto hasBadge = [](const QImage &image) {
            const QColor c = image.pixelColor(259 - 46 + 3, 24);
            return c.blue() > 200 && c.red() < 60;
        };

        QVERIFY(hasDot(paint(one, false)));
        QVERIFY(hasBadge(paint(category, false)));
        // The action's icon file is missing: the custom plugin icon, 20 x 20 at (33, 10).
        const QImage fallback = paint(one, false);
        QCOMPARE(fallback.pixelColor(32, 14), QColor(35, 35, 35));
        QVERIFY(qAbs(fallback.pixelColor(37, 14).red() - 70) < 8);
        QVERIFY(qAbs(fallback.pixelColor(49, 26).red() - 70) < 8);
        QCOMPARE(fallback.pixelColor(54, 28), QColor(35, 35, 35));
        const QByteArray before = KVTest::readFile(marksFile());
        QVERIFY(!hasDot(paint(one, true)));
        QCOMPARE(KVTest::readFile(marksFile()), before); // painting wrote nothing
        clock.advance(0);
        QCOMPARE(markOnDisk(kMarked, "test.marked.one"), QString("false"));
        QCOMPARE(markOnDisk(kMarked, "test.marked.two"), QString("true"));
        QVERIFY(!hasDot(paint(one, false)));
        QVERIFY(hasDot(paint(two, false)));
        QVERIFY(hasBadge(paint(category, false)));

        // A filtered-out new action keeps no badge alive.
        tree->setCurrentController("Knob");
        QVERIFY(!hasBadge(paint(category, false)));
        tree->setCurrentController("Keypad");
        QVERIFY(hasBadge(paint(category, false)));
        // Built-in categories never carry one.
        QVERIFY(!hasBadge(paint(tree->topLevelItem(1), false)));

        // A catalogue built later reads the cleared mark back.
        KVPluginMarks reread(marksFile());
        QVERIFY(!reread.isNew(kMarked, "test.marked.one"));
        QVERIFY(reread.isNew(kMarked, "test.marked.two"));
    }

    // ---- Context menu and uninstall ----------------------------------------------------------

    void builtInRowsHaveNoMenu()
    {
        KVTest::ManualClock clock;
        int menus = 0;
        KVKeyInteraction::setMenuRunner([&](QMenu *, const QPoint &) -> QAction * {
            ++menus;
            return nullptr;
        });
        tree->show();
        QTreeWidgetItem *builtIn = findRow(tree, "com.brightwell.keyvane.system.website");
        builtIn->parent()->setExpanded(true);
        tree->scrollToItem(builtIn);
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(builtIn).center());
        clock.advance(0);
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(builtIn->parent()).center());
        clock.advance(0);
        QCOMPARE(menus, 0);

        QTreeWidgetItem *store = findRow(tree, "test.marked.two");
        store->parent()->setExpanded(true);
        tree->scrollToItem(store);
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(store).center());
        QCOMPARE(menus, 0); // after the press has been handled
        clock.advance(0);
        QCOMPARE(menus, 1);
    }

    void uninstallOnlyWhenConfirmed_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("categoryGoes");
        QTest::newRow("own category") << kMarked << "test.marked.one" << true;
        QTest::newRow("shared custom category, another plugin stays") << kShared << "test.shared.key" << false;
        QTest::newRow("last plugin of the custom category") << kOther << "test.other.key" << true;
    }

    void uninstallOnlyWhenConfirmed()
    {
        QFETCH(QString, folder);
        QFETCH(QString, uuid);
        QFETCH(bool, categoryGoes);
        const QString plugins = Utilities::getKeyvanePluginsPath();
        QSignalSpy click(tree, &KVActionTreeWidget::sigClickUninstallPlugin);
        QSignalSpy uninstall(tree, &KVActionTreeWidget::sigUninstallPlugin);
        QSignalSpy storeData(tree, &KVActionTreeWidget::sigUpdateKeyvaneStoreDownloadedData);
        // As the main window does: a confirmed click ends in the uninstall request.
        auto connection = connect(tree, &KVActionTreeWidget::sigClickUninstallPlugin, tree,
                                  &KVActionTreeWidget::requestUninstallPlugin);
        QStringList entries;
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            for (QAction *entry : menu->actions()) {
                if (auto *header = qobject_cast<QWidgetAction *>(entry))
                    entries << "x" + qobject_cast<QLabel *>(header->defaultWidget())->text();
                else
                    entries << QString(entry->isEnabled() ? "+" : "x") + entry->text();
            }
            menu->actions().last()->trigger();
            return menu->actions().last();
        });

        QTreeWidgetItem *row = findRow(tree, uuid);
        QTreeWidgetItem *category = row->parent();
        const int categories = tree->topLevelItemCount();

        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Cancel);
        tree->showRightClickMenu(row, QPoint(10, 10));
        QCOMPARE(entries, (QStringList{"x" + folder.section('.', 2, 2) + " 1.2", "+Uninstall..."}));
        QCOMPARE(click.count(), 0);
        QVERIFY(findRow(tree, uuid));
        QVERIFY(groupsOnDisk().contains(folder));

        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Ok);
        tree->showRightClickMenu(row, QPoint(10, 10));
        const auto boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.last().buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(boxes.last().text.contains(folder.section('.', 2, 2)));
        QCOMPARE(click.count(), 1);
        QCOMPARE(click.at(0), (QList<QVariant>{folder, plugins}));
        QVERIFY(!findRow(tree, uuid));
        QVERIFY(!groupsOnDisk().contains(folder));
        QCOMPARE(uninstall.count(), 1);
        QCOMPARE(uninstall.at(0), (QList<QVariant>{folder, plugins, true}));
        QCOMPARE(storeData.count(), 1);
        QCOMPARE(storeData.at(0), (QList<QVariant>{"plugins", folder}));
        QCOMPARE(tree->topLevelItemCount(), categories - (categoryGoes ? 1 : 0));
        if (!categoryGoes)
            QVERIFY(tree->indexOfTopLevelItem(category) >= 0);
        disconnect(connection);
    }

    // ---- Requests ------------------------------------------------------------------------------

    void loadAddsRowsOnceAndMarksThem_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("product download") << "com.example.late.quavenPlugin";
        QTest::newRow("imported") << "com.example.late.kvPlugin";
    }

    void loadAddsRowsOnceAndMarksThem()
    {
        QFETCH(QString, folder);
        const QString plugins = Utilities::getKeyvanePluginsPath();
        const QString uuid = "test.late.key." + folder.section('.', -1);
        writeStorePlugin(folder, "Late", {action(uuid, "Late Key")});
        QSignalSpy install(tree, &KVActionTreeWidget::sigInstallPlugin);
        const int known = knownStorePlugins();
        tree->loadPlugin(folder, plugins);
        QCOMPARE(install.count(), 1);
        QVERIFY(findRow(tree, uuid));
        QVERIFY(!findRow(tree, uuid)->isHidden()); // filtered at once
        QCOMPARE(markOnDisk(folder, uuid), QString("true"));
        QCOMPARE(knownStorePlugins(), known + 1);

        const int rows = rowCount(tree);
        tree->loadPlugin(folder, plugins);
        tree->requestShowPlugin(folder, plugins);
        QCOMPARE(rowCount(tree), rows);
        QCOMPARE(knownStorePlugins(), known + 1);
    }

    void showLoadsAnUnlistedPluginWithOneSignal()
    {
        const QString folder = "com.example.shown.quavenPlugin";
        writeStorePlugin(folder, "Shown", {action("test.shown.key", "Shown Key")});
        QSignalSpy install(tree, &KVActionTreeWidget::sigInstallPlugin);
        tree->requestShowPlugin(folder, Utilities::getKeyvanePluginsPath());
        QCOMPARE(install.count(), 1);
        QVERIFY(findRow(tree, "test.shown.key"));
    }

    // A listed plugin whose actions the current tab or set-up mode does not
    // offer is shown and updated where it is listed, never loaded again; the
    // user finds it once where its actions fit.
    void showOfAPluginListedUnderAnotherTabLoadsNothing_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("multiActionSetup");
        QTest::addColumn<QString>("fittingController");
        QTest::newRow("Knob action on the Keypad tab") << kKnobby << "test.knobby.turn" << false << "Knob";
        QTest::newRow("single action in the multi-action set-up") << kSingle << "test.single.key" << true << "Keypad";
    }

    void showOfAPluginListedUnderAnotherTabLoadsNothing()
    {
        QFETCH(QString, folder);
        QFETCH(QString, uuid);
        QFETCH(bool, multiActionSetup);
        QFETCH(QString, fittingController);
        const QString plugins = Utilities::getKeyvanePluginsPath();
        if (multiActionSetup)
            tree->onMulticationsSetup();
        QVERIFY(findRow(tree, uuid)->isHidden());
        QVERIFY(shownRows(tree, folder).isEmpty());
        const int known = knownStorePlugins();
        const int rows = rowCount(tree);
        const int categories = tree->topLevelItemCount();
        QSignalSpy install(tree, &KVActionTreeWidget::sigInstallPlugin);
        tree->requestShowPlugin(folder, plugins);
        tree->requestUpdatePlugin(folder, plugins);
        QCOMPARE(knownStorePlugins(), known);
        QCOMPARE(rowCount(tree), rows);
        QCOMPARE(tree->topLevelItemCount(), categories);
        QCOMPARE(install.count(), 2);
        QVERIFY(shownRows(tree, folder).isEmpty());
        // The update rebuilt the row without a new mark.
        QVERIFY(!findRow(tree, uuid)->data(0, NewMarkRole).isValid());

        tree->onNormalSetup();
        tree->setCurrentController(fittingController);
        QCOMPARE(shownRows(tree, folder), QStringList{folder.section('.', 2, 2) + "/" + uuid});
    }

    void hideAndShowFollowTheStoreCache()
    {
        const QString plugins = Utilities::getKeyvanePluginsPath();
        QSignalSpy uninstall(tree, &KVActionTreeWidget::sigUninstallPlugin);
        QTreeWidgetItem *row = findRow(tree, "test.knobby.turn");
        tree->setCurrentController("Knob");
        QVERIFY(!row->isHidden());
        writeStoreCache({{kKnobby, {"Keyvane[Q48]"}}});
        tree->requestHidePlugin(kKnobby, plugins);
        QVERIFY(row->isHidden());
        QCOMPARE(row->parent()->data(0, DeviceModelsRole).toStringList(), QStringList{"Keyvane[Q48]"});
        QCOMPARE(uninstall.count(), 1);
        QCOMPARE(uninstall.at(0), (QList<QVariant>{kKnobby, plugins, false}));

        writeStoreCache({{kKnobby, {"Keyvane[Q48]", kModel}}});
        tree->onUpdateActionList(kKnobby, plugins, true);
        QVERIFY(!row->isHidden());
        writeStoreCache({});
    }

    void hideOfABuiltInNameOnlyRefilters()
    {
        const QString name = "com.brightwell.keyvane.obsstudio.kvPlugin";
        const QString path = KVActionTreeWidget::builtInPluginsDir();
        QSignalSpy uninstall(tree, &KVActionTreeWidget::sigUninstallPlugin);
        const int rows = rowCount(tree);
        tree->onUpdateActionList(name, path, false);
        QCOMPARE(rowCount(tree), rows);
        QCOMPARE(uninstall.count(), 1);
        QCOMPARE(uninstall.at(0), (QList<QVariant>{name, path, false}));
    }

    void unsafeRequestsStartNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("foreignFolder");
        QTest::newRow("parent folder") << "../escape.quavenPlugin" << false;
        QTest::newRow("nested") << "inner/escape.quavenPlugin" << false;
        QTest::newRow("bare suffix") << ".quavenPlugin" << false;
        QTest::newRow("parent folder, imported") << "../escape.kvPlugin" << false;
        QTest::newRow("nested, imported") << "inner/escape.kvPlugin" << false;
        QTest::newRow("bare suffix, imported") << ".kvPlugin" << false;
        QTest::newRow("foreign plugins folder") << "com.example.foreign.quavenPlugin" << true;
    }

    void unsafeRequestsStartNothing()
    {
        QFETCH(QString, name);
        QFETCH(bool, foreignFolder);
        QTemporaryDir foreign;
        const QString root = foreignFolder ? foreign.path() : Utilities::getKeyvanePluginsPath();
        // A loadable plugin waits where the request points.
        const QJsonObject manifest{{"Name", "Escape"}, {"Category", "Escape"},
                                   {"Actions", QJsonArray{action("test.escape.key", "Escape Key")}}};
        QVERIFY(KVTest::writeFile(root + "/" + name + "/manifest.json", QJsonDocument(manifest).toJson()));

        QSignalSpy install(tree, &KVActionTreeWidget::sigInstallPlugin);
        QSignalSpy uninstall(tree, &KVActionTreeWidget::sigUninstallPlugin);
        const int known = knownStorePlugins();
        const int categories = tree->topLevelItemCount();
        tree->loadPlugin(name, root);
        tree->requestShowPlugin(name, root);
        tree->requestUpdatePlugin(name, root);
        tree->requestHidePlugin(name, root);
        tree->requestUninstallPlugin(name, root);
        tree->onUpdateActionList(name, root, true);
        QCOMPARE(knownStorePlugins(), known);
        QCOMPARE(tree->topLevelItemCount(), categories);
        QVERIFY(!findRow(tree, "test.escape.key"));
        QCOMPARE(install.count(), 0);
        QCOMPARE(uninstall.count(), 0);
    }

    void uninstallOfAnUnknownPluginDoesNothing()
    {
        QSignalSpy uninstall(tree, &KVActionTreeWidget::sigUninstallPlugin);
        const int categories = tree->topLevelItemCount();
        tree->requestUninstallPlugin("com.example.never.quavenPlugin", Utilities::getKeyvanePluginsPath());
        QCOMPARE(uninstall.count(), 0);
        QCOMPARE(tree->topLevelItemCount(), categories);
    }

    void brandLoadingLaterAnnouncesEachPlugin()
    {
        KVCoreConfiguration::setBrandKeyForTesting("Kavrel_Studio_Controller"); // software UUID "Kavrel"
        KVActionTreeWidget late;
        QCOMPARE(late.topLevelItemCount(), 10);
        QSignalSpy loaded(&late, &KVActionTreeWidget::sigLoadPlugin);
        late.loadThirdPartyPlugins();
        QCOMPARE(loaded.count(), knownStorePlugins());
        QVERIFY(late.topLevelItemCount() > 10);
    }

private:
    KVActionTreeWidget *tree = nullptr;
};

KV_TEST_MAIN(TestCatalogueStore)
#include "tst_catalogue_store.moc"
