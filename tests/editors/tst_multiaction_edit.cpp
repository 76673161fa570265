/*
 * Edits the steps of a multi-action key through the panel's list by dropping, pasting and
 * deleting, then compares the stored manifest, the row reports and the events a connected plugin
 * received. The Editor fixture supplies the key and panel, RowLog the reports and PluginClient the
 * events. Drags and menus run through replaceable runners of KVKeyInteraction, so a test answers
 * them inside the mouse event that opens them. One client serves the whole run, while init gives
 * each test a new profile, an empty clipboard and a drained event queue, and cleanup removes the
 * runners.
 */
#include "tst_multiactionFixture.h"

#include "../catalogue-ui/CatalogueFixture.h"
#include "editors/KVMultiActionDefaultSettings.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "keys/KVKeyInteraction.h"
#include "MenuPicker.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDrag>
#include <QFileInfo>
#include <QStandardPaths>

using namespace MultiActionFixture;

namespace {

const QString kWebsite = "com.brightwell.keyvane.system.website";
const QString kHotkey = "com.brightwell.keyvane.system.hotkey";
// The shortcut and its padding are part of the entry's text. Menu rows are compared as whole
// strings, so the number of spaces matters.
const QString kCopy = "Copy        Ctrl+C";
const QString kPaste = "Paste        Ctrl+V";
const QString kDelete = "Delete";

// Plugins see an action's ID without its hyphens: BBBB-2 becomes BBBB2. The copy is needed because
// remove changes the string it is called on.
QString contextOf(const QString &actionID)
{
    return QString(actionID).remove('-');
}

// A catalogue drag of an action of the test plugin.
QMimeData *catalogueDragOf(const QString &uuid)
{
    // The action is looked up by UUID in the plugin manager, so installStepPlugin has to have run
    // before.
    QMimeData *data = catalogueDrag(KVPluginManager::instance()->findActionDataFromPluginByUUID(uuid));
    data->setProperty("kvPluginData", QJsonObject{{"Name", "Steps"}});
    data->setProperty("kvPluginDirPath", Utilities::getKeyvanePluginsPath());
    data->setProperty("kvPluginName", "com.example.steps.kvPlugin");
    return data;
}

} // namespace

// Adding steps by drags from the catalogue and the canvas and by the whole
// action of a key; copy, paste and delete from the keys and the menus; and
// what the plugin hears of it.
class TestMultiActionEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<PluginClient> client;

    // Reading also empties the queue, so tests call this without using the result to discard what
    // the setup caused.
    QStringList events() { return client->events(); }

private slots:
    void initTestCase()
    {
        startTestCase();
        makeProfile();
        client = std::make_unique<PluginClient>();
        QVERIFY(client->start(installStepPlugin()));
    }

    void init()
    {
        makeProfile();
        installStepPlugin();
        QApplication::clipboard()->clear();
        // Drops events still queued from the previous test, since the client stays connected
        // between tests.
        events();
    }

    void cleanup()
    {
        // The runners outlive a test, and those set here capture its local variables by reference.
        // They must go even when a check fails and the test returns early.
        KVKeyInteraction::setDragRunner({});
        KVKeyInteraction::setDragSourceOverride(nullptr);
        KVKeyInteraction::setMenuRunner({});
    }

    void cleanupTestCase()
    {
        // The client is closed first, while the devices and the profile manager still exist.
        client.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // ---- Drags from the catalogue --------------------------------------------------------

    void catalogueRowDropsAStep_data()
    {
        QTest::addColumn<int>("onto");
        QTest::addColumn<int>("expectedRow");
        QTest::newRow("onto row 1 of 3") << 1 << 1;
        QTest::newRow("onto row 0") << 0 << 0;
        // -1 stands for a point under the rows, where the step is appended: three steps occupy
        // rows 0 to 2, so it becomes row 3.
        QTest::newRow("below the last row") << -1 << 3;
    }

    void catalogueRowDropsAStep()
    {
        QFETCH(int, onto);
        QFETCH(int, expectedRow);

        Utilities::saveCurrentDevice("Vorsk-Wb5");
        KVActionTreeWidget tree;
        tree.setCurrentController("Keypad");
        tree.onMulticationsSetup();
        tree.resize(260, 600);
        tree.show();
        QTreeWidgetItem *row = CatalogueFixture::findRow(&tree, kWebsite);
        QVERIFY(row);
        // The row must be unfolded and scrolled into view, or its rectangle would give no usable
        // point to press.
        row->parent()->setExpanded(true);
        tree.scrollToItem(row);
        const QPoint at = tree.visualItemRect(row).center();

        Editor editor(steps(3));
        QWidget *viewport = editor.list()->viewport();
        // A quarter of the way down a row lies in its upper half, which inserts before it: a drop
        // onto row 1 becomes row 1 and pushes the old one to 2.
        const QPoint drop = onto >= 0 ? editor.at(onto, 0.25)
                                      : QPoint(60, editor.list()->visualItemRect(editor.list()->item(2)).bottom() + 40);
        RowLog log(editor.list());
        int drags = 0;
        // Takes the place of the drag loop: it sends the enter and drop events straight to the
        // list and returns the outcome, all within the mouse move below.
        KVKeyInteraction::setDragRunner([&](QDrag *drag, Qt::DropActions) {
            ++drags;
            return dragOnto(viewport, drag->mimeData(), drop) ? Qt::MoveAction : Qt::IgnoreAction;
        });
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, at);
        // Two pixels past the start distance, so the move counts as a drag rather than an unsteady
        // click.
        mouseMove(tree.viewport(), at + QPoint(QApplication::startDragDistance() + 2, 0));
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(drags, 1);

        const QJsonArray stored = editor.storedSteps();
        QCOMPARE(stored.size(), 4);
        const QJsonObject added = stored.at(expectedRow).toObject();
        QCOMPARE(added.value("UUID").toString(), kWebsite);
        // The step starts with the defaults of its action plus a delay of 1000.
        QCOMPARE(added.value("Settings").toObject(),
                 (QJsonObject{{"openInBrowser", true}, {"path", ""}, {"delay", 1000}}));
        const QString id = added.value("ActionID").toString();
        // A new ID was made: five groups joined by hyphens, as in a UUID, and none of the IDs
        // already used.
        QCOMPARE(id.split('-').size(), 5);
        QVERIFY(!QStringList({"s0", "s1", "s2"}).contains(id));
        // With the new entry taken out, the three old steps must still be in their order.
        QStringList others = actionIDs(stored);
        others.removeAt(expectedRow);
        QCOMPARE(others, (QStringList{"s0", "s1", "s2"}));
        // Two reports are expected in this order: the new row, then -1 with the UUID of the
        // multi-action itself.
        QCOMPARE(log.take(), (QStringList{QString("%1 %2").arg(expectedRow).arg(kWebsite), "-1 " + routine()}));
        // A drop at row 1 or 3 makes the new step current; a drop at row 0 leaves no current row.
        QCOMPARE(editor.list()->currentRow(), expectedRow > 0 ? expectedRow : -1);
        QCOMPARE(editor.list()->count(), 4);
    }

    void pluginHearsOfADroppedStep()
    {
        Editor editor(steps(1));
        // Discards the events caused by opening the editor, so that the comparison below holds
        // just those of the drop.
        events();
        // The point lies below the only row, so the step is appended at index 1.
        QVERIFY(dragOnto(editor.list()->viewport(), catalogueDragOf(stepA()), QPoint(60, 300)));
        const QString id = editor.storedSteps().at(1).toObject().value("ActionID").toString();
        // The step has to appear before its title parameters are sent; both events carry the new
        // step's ID as context.
        QCOMPARE(events(), (QStringList{"willAppear " + contextOf(id), "titleParametersDidChange " + contextOf(id)}));
        QCOMPARE(editor.key->multiActionItemIndex, 1);
        // A dropped plugin action keeps no settings of its own.
        QCOMPARE(editor.storedSteps().at(1).toObject().value("Settings").toObject(), (QJsonObject{{"delay", 1000}}));
    }

    void refusedCatalogueDrags_data()
    {
        QTest::addColumn<QJsonObject>("action");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<bool>("entered");

        const QJsonObject solo = QJsonObject{{"UUID", stepSolo()}, {"SupportedInMultiActions", false}};
        QTest::newRow("may not be a step") << solo << "kvAction" << false;
        QTest::newRow("another source") << QJsonObject{{"UUID", stepA()}} << "kvSomething" << false;
        // Being allowed only in multi-actions outweighs the false SupportedInMultiActions, so this
        // drag is taken.
        QTest::newRow("only in multi-actions")
            << QJsonObject{{"UUID", stepA()}, {"SupportedInMultiActions", false}, {"OnlySupportedInMultiActions", true}}
            << "kvAction" << true;
    }

    void refusedCatalogueDrags()
    {
        QFETCH(QJsonObject, action);
        QFETCH(QString, objectName);
        QFETCH(bool, entered);

        Editor editor(steps(2));
        const QJsonObject before = editor.stored();
        std::unique_ptr<QMimeData> data(catalogueDrag(action));
        // The object name tells the list where a drag comes from; replacing it makes valid action
        // data look foreign.
        data->setObjectName(objectName);
        bool accepted = false;
        // The drop is sent even after a refused enter, so the drop handler has to refuse by itself
        // and leave the stored key unchanged.
        const bool dropped = dragOnto(editor.list()->viewport(), data.get(), editor.at(0), true, &accepted);
        QCOMPARE(accepted, entered);
        QCOMPARE(dropped, entered);
        QCOMPARE(editor.stored() == before, !entered);
    }

    void openAppsStepListsTheApplications()
    {
        // Three parallel lists describe one application at the same index. They are shared by the
        // whole process, which is why they are cleared at the end.
        Utilities::pathList = QStringList{"/opt/apps/Editor.app"};
        Utilities::nameList = QStringList{"Editor"};
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(Qt::red);
        Utilities::imageList = QList<QImage>{icon};
        const QString folder = QDir::toNativeSeparators(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/images/appsImage");
        // The icon's file name is the MD5 hash of the application's path in hex, which gives each
        // path a file name without separators.
        const QString image =
            folder + "/" + QCryptographicHash::hash("/opt/apps/Editor.app", QCryptographicHash::Md5).toHex() + ".jpg";
        QCOMPARE(KVMultiActionDefaultSettings::forAction("com.brightwell.keyvane.system.openApps"),
                 (QJsonObject{{"appId", 0},
                              {"applications", QJsonArray{QJsonObject{
                                                   {"name", "Editor"}, {"path", "/opt/apps/Editor.app"}, {"image", image}}}}}));
        // Asking for the defaults has a side effect: the icon must now be on disk as a readable
        // picture.
        QVERIFY(!QImage(image).isNull());
        Utilities::pathList.clear();
        Utilities::nameList.clear();
        Utilities::imageList.clear();
    }

    void defaultSettingsByAction_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QStringList>("keys");
        // Keys must be listed in the sorted order that QJsonObject::keys returns, where capitals
        // come before small letters.
        QTest::newRow("hotkey") << kHotkey << QStringList{"Coalesce", "Hotkeys", "hotkeyRadioButtonIndex"};
        QTest::newRow("hotkey switch") << "com.brightwell.keyvane.system.hotkeySwitch"
                                       << QStringList{"Coalesce", "Hotkeys", "Index"};
        QTest::newRow("password") << "com.brightwell.keyvane.hardware.system.password"
                                  << QStringList{"isSendingEnter", "pastedText"};
        QTest::newRow("sound") << "com.brightwell.keyvane.soundboard.playaudio"
                               << QStringList{"actionType", "outputType", "path", "volume"};
        QTest::newRow("OBS source") << "com.brightwell.keyvane.obsstudio.source"
                                    << QStringList{"groupSourceId", "sceneCollection", "sceneId", "sceneItemId",
                                                   "sourceId"};
        // Actions from a plugin folder get no defaults; the empty list stands for an empty object.
        QTest::newRow("plugin action") << stepA() << QStringList();
    }

    void defaultSettingsByAction()
    {
        QFETCH(QString, uuid);
        QFETCH(QStringList, keys);
        const QJsonObject settings = KVMultiActionDefaultSettings::forAction(uuid);
        QCOMPARE(settings.keys(), keys);
        // Applies to the two hotkey rows, where the settings must hold three entries, the last
        // with -1 as its key code.
        if (settings.contains("Hotkeys")) {
            const QJsonArray hotkeys = settings.value("Hotkeys").toArray();
            QCOMPARE(hotkeys.size(), 3);
            QCOMPARE(hotkeys.at(0).toObject().value("KeyModifiers").toInt(), 65536);
            QCOMPARE(hotkeys.at(2).toObject().value("QTKeyCode").toInt(), -1);
        }
    }

    void knobGroupHotkeyPicture_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("replaced");
        // The picture is replaced when both the model and the group fit. The next two rows change
        // one of them each and must keep the state as dropped.
        QTest::newRow("knob group on Vorsk-Wb8") << "Vorsk-Wb8" << knobGroup() << true;
        QTest::newRow("knob group on another model") << "Vorsk-Wb5" << knobGroup() << false;
        QTest::newRow("routine on Vorsk-Wb8") << "Vorsk-Wb8" << routine() << false;
    }

    void knobGroupHotkeyPicture()
    {
        QFETCH(QString, model);
        QFETCH(QString, group);
        QFETCH(bool, replaced);
        Editor editor(QJsonArray{}, group, model, 1);
        const QJsonArray states{QJsonObject{{"Image", "Images/hotkey"}, {"Title", "t"}}};
        // The list is empty, so any point in it makes the dropped action step 0.
        QVERIFY(dragOnto(editor.list()->viewport(),
                         catalogueDrag(QJsonObject{{"UUID", kHotkey}, {"States", states}}), QPoint(50, 50)));
        const QJsonArray stored = editor.storedSteps().at(0).toObject().value("States").toArray();
        // The replaced state holds only its picture (which the key may turn
        // into the action's own while that picture is not installed).
        if (replaced) {
            // The title must be gone as well, since the whole state is replaced and not just its
            // picture.
            QCOMPARE(stored.at(0).toObject().keys(), QStringList{"Image"});
            // The step's picture is looked up in the hotkey plugin's folder.
            const QString picture = QCoreApplication::applicationDirPath() + "/../Resources/plugins/" + kHotkey
                                    + ".kvPlugin/" + stored.at(0).toObject().value("Image").toString() + ".png";
            QVERIFY2(QFileInfo::exists(picture), qPrintable(picture));
        } else
            QCOMPARE(stored.at(0).toObject(), states.at(0).toObject());
    }

    // ---- Drags of canvas keys ------------------------------------------------------------

    void canvasKeyDrags_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("entered");
        // Entered and added are separate because some keys are accepted while dragging and turned
        // down at the drop.
        QTest::addColumn<bool>("added");
        QTest::newRow("hotkey key") << kHotkey << true << true;
        QTest::newRow("plugin action key") << stepB() << true << true;
        // A routine is refused on entering already. The random multi-action below enters, but its
        // drop adds nothing.
        QTest::newRow("routine multi-action key") << routine() << false << false;
        QTest::newRow("random multi-action key") << "com.brightwell.keyvane.multiactions.random" << true << false;
        QTest::newRow("key whose action may not be a step") << stepSolo() << true << false;
    }

    void canvasKeyDrags()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, entered);
        QFETCH(bool, added);

        Editor editor(steps(2));
        KVPropertyInspectorWidget inspector;
        inspector.onShowMultiActionConfigWidget();
        Key source("Keyvane[Q48]", 9);
        source->setPropertyInspectorWidget(&inspector);
        // The source key needs the list, because pressing the key registers it there as the one
        // being dragged.
        source->setMultiActionListWidget(editor.list());
        source->setActionData(KeyPictureFixture::action(uuid, QJsonArray{QJsonObject{{"Title", "src"}}},
                                                       QJsonObject{{"mine", 1}}));
        const QJsonObject before = editor.stored();

        bool enteredSeen = false;
        int drags = 0;
        KVKeyInteraction::setDragRunner([&](QDrag *drag, Qt::DropActions) {
            ++drags;
            // No real drag is running, so the drop event cannot name its source. The override
            // supplies it for the two events and is cleared right after them.
            KVKeyInteraction::setDragSourceOverride(drag->source());
            const bool dropped =
                dragOnto(editor.list()->viewport(), drag->mimeData(), editor.at(1), true, &enteredSeen);
            KVKeyInteraction::setDragSourceOverride(nullptr);
            return dropped ? Qt::MoveAction : Qt::IgnoreAction;
        });
        QTest::mousePress(source.label.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // The press alone must already have registered the key with the list, before any movement.
        QCOMPARE(editor.list()->getActionCanvasLabel(), source.label.get());
        const int far = 10 + QApplication::startDragDistance() + 2;
        // Built by hand so that the move carries the held left button, without which it would not
        // count as dragging.
        QMouseEvent away(QEvent::MouseMove, QPointF(far, 10), source->mapToGlobal(QPointF(far, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(source.label.get(), &away);
        QTest::mouseRelease(source.label.get(), Qt::LeftButton, Qt::NoModifier, QPoint(far, 10));
        QCOMPARE(drags, 1);
        QCOMPARE(enteredSeen, entered);
        if (!added) {
            QCOMPARE(editor.stored(), before);
            return;
        }
        const QJsonArray stored = editor.storedSteps();
        QCOMPARE(actionIDs(stored).size(), 3);
        const QJsonObject step = stored.at(1).toObject();
        QCOMPARE(step.value("UUID").toString(), uuid);
        QVERIFY(step.value("ActionID").toString() != KeyPictureFixture::action(uuid).ActionID);
        // A canvas key gives the step its action but not its settings: "mine" is dropped, and the
        // defaults with a delay of 1000 take its place.
        QJsonObject expected = KVMultiActionDefaultSettings::forAction(uuid);
        expected.insert("delay", 1000);
        QCOMPARE(step.value("Settings").toObject(), expected);
    }

    void otherDataIsNoKeyDrag()
    {
        Editor editor(steps(1));
        Key pressed("Keyvane[Q48]", 9);
        pressed->setActionData(KeyPictureFixture::action(kHotkey));
        // A key is registered as pressed, so the refusal below has to come from the dragged data,
        // which is plain text.
        editor.list()->setActionCanvasLabel(pressed.label.get());
        QMimeData files;
        files.setText("file:///tmp/a.txt");
        // Starts as true so that the later check proves the enter event really was refused.
        bool entered = true;
        QVERIFY(!dragOnto(editor.list()->viewport(), &files, editor.at(0), true, &entered));
        QVERIFY(!entered);
        QCOMPARE(editor.storedSteps().size(), 1);
        // The pressed key is forgotten when it goes.
        pressed.label.reset();
        // The list must not keep the pointer of a destroyed key, so it has to answer null here.
        QVERIFY(!editor.list()->getActionCanvasLabel());
    }

    // ---- A key's whole action as a step ----------------------------------------------------

    void wholeActionAppended_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QJsonValue>("index");
        QTest::addColumn<QJsonValue>("indexAfter");
        QTest::newRow("routine") << routine() << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined);
        // -1 means that no step is chosen; adding one sets the index to 0. An index already valid,
        // as in the next row, stays.
        QTest::newRow("knob group at -1") << knobGroup() << QJsonValue(-1) << QJsonValue(0);
        QTest::newRow("knob group at 2") << knobGroup() << QJsonValue(2) << QJsonValue(2);
    }

    void wholeActionAppended()
    {
        QFETCH(QString, group);
        QFETCH(QJsonValue, index);
        QFETCH(QJsonValue, indexAfter);

        QJsonObject own;
        if (!index.isUndefined())
            own.insert("Index", index);
        Editor editor(steps(3), group, "Keyvane[Q48]", 5, own);
        // Set before the log starts, so the log holds just what appending causes.
        editor.list()->setCurrentRow(1);
        editor.key->multiActionItemIndex = 1;
        events();
        RowLog log(editor.list());
        PluginData plugin;
        // The action arrives with a delay of its own, to show that 300 is replaced by 1000 while
        // its other settings are kept.
        ActionData action = KeyPictureFixture::action(stepB(), QJsonArray{QJsonObject()},
                                                      QJsonObject{{"delay", 300}, {"mine", "kept"}});
        // The panel's signal stands for the request to add a key's whole action. Although row 1 is
        // current, the step goes to the end.
        emit editor.panel.sigAddMultiActionItem(plugin, action, QPoint(0, 0));

        const QJsonArray stored = editor.storedSteps();
        QCOMPARE(stored.size(), 4);
        const QJsonObject added = stored.at(3).toObject();
        QCOMPARE(added.value("Settings").toObject(), (QJsonObject{{"delay", 1000}, {"mine", "kept"}}));
        const QString id = added.value("ActionID").toString();
        QVERIFY(id != action.ActionID);
        QCOMPARE(editor.stored().value("Settings").toObject().value("Index"), indexAfter);
        if (group == routine()) // a knob group key addresses the step its picture shows
            QCOMPARE(editor.key->multiActionItemIndex, 1);
        // Appending this way reports the multi-action itself and no row, unlike a drop from the
        // catalogue.
        QCOMPARE(log.take(), (QStringList{"-1 " + group}));
        QCOMPARE(events(), (QStringList{"willAppear " + contextOf(id), "titleParametersDidChange " + contextOf(id)}));
    }

    // ---- Copy and paste ------------------------------------------------------------------------

    void copyThenPasteTwice()
    {
        Editor editor(steps(3));
        KVMultiActionListWidget *list = editor.list();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, editor.at(1));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, editor.at(1));
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        const QMimeData *copied = QApplication::clipboard()->mimeData();
        QCOMPARE(copied->objectName(), QString("kvCopyAction"));
        // The clipboard holds the step exactly as stored, ID included; a new ID is made when
        // pasting.
        QCOMPARE(copied->property("kvActionData").toJsonObject(), steps(3).at(1).toObject());
        events();
        // Each paste goes in before the current step. From s0, s1, s2 with row 1 current, the
        // first gives s0, A, s1, s2 with row 2 current, the second s0, A, B, s1, s2 with row 3
        // current.
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);

        const QJsonArray stored = editor.storedSteps();
        const QStringList ids = actionIDs(stored);
        QCOMPARE(ids.size(), 5);
        QCOMPARE(ids.at(0), QString("s0"));
        QCOMPARE(ids.mid(3), (QStringList{"s1", "s2"}));
        QVERIFY(ids.at(1) != ids.at(2));
        QVERIFY(ids.at(1) != "s1" && ids.at(2) != "s1");
        for (int row : {1, 2}) {
            QCOMPARE(stored.at(row).toObject().value("UUID").toString(), stepB());
            // The copied step had no delay, so the copies get 1000.
            QCOMPARE(stored.at(row).toObject().value("Settings").toObject(), (QJsonObject{{"delay", 1000}}));
        }
        // Pasting before the current step keeps that step current.
        QCOMPARE(list->currentRow(), 3);
        QCOMPARE(events(), (QStringList{"willAppear " + contextOf(ids.at(1)),
                                        "titleParametersDidChange " + contextOf(ids.at(1)),
                                        "willAppear " + contextOf(ids.at(2)),
                                        "titleParametersDidChange " + contextOf(ids.at(2))}));
    }

    void pasteFromTheEmptySpaceMenuAppends()
    {
        Editor editor(steps(2));
        QApplication::clipboard()->setMimeData(copyOf(step(stepA(), "copied", {{"delay", 40}})));
        RowLog log(editor.list());
        MenuPicker picker;
        picker.pick = kPaste;
        // 40 pixels under the last row there is no step, so the paste has nothing to go before and
        // is appended.
        const QPoint below(60, editor.list()->visualItemRect(editor.list()->item(1)).bottom() + 40);
        QTest::mousePress(editor.list()->viewport(), Qt::RightButton, {}, below);
        QTest::mouseRelease(editor.list()->viewport(), Qt::RightButton, {}, below);
        QCOMPARE(picker.opened, 1);
        // The empty text is the separator between Paste and Delete.
        QCOMPARE(picker.rows, (QStringList{kCopy, kPaste, "", kDelete}));
        const QJsonArray stored = editor.storedSteps();
        QCOMPARE(stored.size(), 3);
        // A delay that came with the copied step is kept, here 40, and not reset to 1000.
        QCOMPARE(stored.at(2).toObject().value("Settings").toObject(), (QJsonObject{{"delay", 40}}));
        QCOMPARE(editor.key->multiActionItemIndex, 2);
        QCOMPARE(log.take(), (QStringList{"2 " + stepA(), "-1 " + routine()}));
        QCOMPARE(editor.list()->currentRow(), 2);
    }

    void pasteRule_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("copiedController");
        QTest::addColumn<QString>("keyController");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("step of the same controller") << "kvCopyAction" << stepA() << "Keypad" << "Keypad" << true;
        // The controller stored in the copied step must equal the key's, and the next row shows
        // that case counts.
        QTest::newRow("controller differs") << "kvCopyAction" << stepA() << "Keypad" << "Knob" << false;
        QTest::newRow("controller case differs") << "kvCopyAction" << stepA() << "keypad" << "Keypad" << false;
        QTest::newRow("may not be a step") << "kvCopyAction" << stepSolo() << "Keypad" << "Keypad" << false;
        // An action found in no manifest may be pasted, since nothing forbids it as a step.
        QTest::newRow("in no manifest") << "kvCopyAction" << "com.example.unknown" << "Keypad" << "Keypad" << true;
        QTest::newRow("foreign clipboard") << "kvOther" << stepA() << "Keypad" << "Keypad" << false;
    }

    void pasteRule()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, uuid);
        QFETCH(QString, copiedController);
        QFETCH(QString, keyController);
        QFETCH(bool, allowed);

        Editor editor(steps(2));
        editor.key->setController(keyController);
        QMimeData *data = copyOf(step(uuid, "c", {}, copiedController));
        // Replaces the object name by which the list recognises its own copies.
        data->setObjectName(objectName);
        QApplication::clipboard()->setMimeData(data);
        // The rule is tested three ways: by this query, by the menu and by the keyboard.
        QCOMPARE(editor.list()->havePasteData(), allowed);

        MenuPicker picker;
        picker.pick = kPaste;
        QTest::mousePress(editor.list()->viewport(), Qt::RightButton, {}, editor.at(0));
        QTest::mouseRelease(editor.list()->viewport(), Qt::RightButton, {}, editor.at(0));
        QCOMPARE(picker.rows, (QStringList{kCopy, kPaste, "", kDelete}));
        QCOMPARE(editor.storedSteps().size(), allowed ? 3 : 2);
        // The paste was asked for on row 0, so the new step is expected before it.
        if (allowed)
            QCOMPARE(editor.storedSteps().at(0).toObject().value("UUID").toString(), uuid);

        // Control+V follows the same rule.
        editor.list()->setCurrentRow(-1);
        QTest::keyClick(editor.list(), Qt::Key_V, Qt::ControlModifier);
        // When allowed, two steps have become three through the menu and four through the
        // keyboard; otherwise there are still two.
        QCOMPARE(editor.storedSteps().size(), allowed ? 4 : 2);
    }

    void menuEntriesThatCannotRunAreLabels()
    {
        Editor editor(steps(1));
        QStringList enabled;
        // Notes each entry's state and returns null, so the menu closes without running anything.
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &) -> QAction * {
            for (QAction *entry : menu->actions())
                enabled << QString("%1 %2").arg(entry->text(), entry->isEnabled() ? "on" : "off");
            return nullptr;
        });
        QTest::mousePress(editor.list()->viewport(), Qt::RightButton, {}, editor.at(0));
        QTest::mouseRelease(editor.list()->viewport(), Qt::RightButton, {}, editor.at(0));
        // The clipboard was cleared by init, so Paste is off even on a step; the entry without
        // text is the separator.
        QCOMPARE(enabled, (QStringList{kCopy + " on", kPaste + " off", " on", kDelete + " on"}));
        enabled.clear();
        const QPoint below(60, 200);
        QTest::mousePress(editor.list()->viewport(), Qt::RightButton, {}, below);
        QTest::mouseRelease(editor.list()->viewport(), Qt::RightButton, {}, below);
        // Away from any row there is no step to copy or delete, so both entries are off too.
        QCOMPARE(enabled, (QStringList{kCopy + " off", kPaste + " off", " on", kDelete + " off"}));
    }

    void copyFillsAMissingController()
    {
        QJsonArray initial{step(stepA(), "k", {}, "")};
        Editor editor(initial);
        editor.key->setController("Knob");
        editor.list()->setCurrentRow(0);
        QTest::keyClick(editor.list(), Qt::Key_C, Qt::ControlModifier);
        // The empty controller is filled in from the key when copying. Left empty, it would not
        // match "Knob" under the paste rule and the step could not be pasted back.
        QCOMPARE(QApplication::clipboard()->mimeData()->property("kvActionData").toJsonObject().value("Controller"),
                 QJsonValue("Knob"));
        // Without a current row the clipboard is left alone.
        editor.list()->setCurrentRow(-1);
        QApplication::clipboard()->setText("kept");
        QTest::keyClick(editor.list(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    }

    // ---- Delete ----------------------------------------------------------------------------------

    void deleteKeepsTheKnobIndexValid_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QJsonValue>("index");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("indexAfter");

        // The chosen step moves from row 2 to row 1 when row 0 goes, and the index follows it.
        QTest::newRow("earlier row lowers it") << 3 << QJsonValue(2) << 0 << 1;
        QTest::newRow("later row keeps it") << 3 << QJsonValue(0) << 2 << 0;
        // The index stays at 1 and so passes to the step that moves up into the gap.
        QTest::newRow("its own row, not the last") << 3 << QJsonValue(1) << 1 << 1;
        // No step moves up after the last one, so the index falls back from 2 to 1.
        QTest::newRow("its own row, the last") << 3 << QJsonValue(2) << 2 << 1;
        QTest::newRow("the first row at 0") << 3 << QJsonValue(0) << 0 << 0;
        QTest::newRow("absent counts as 0") << 2 << QJsonValue(QJsonValue::Undefined) << 1 << 0;
        // Two steps remain, so 9 has to end inside 0 to 1.
        QTest::newRow("out of range comes inside") << 3 << QJsonValue(9) << 0 << 1;
        // With no steps left the index becomes -1, the value that stands for none.
        QTest::newRow("the only row") << 1 << QJsonValue(0) << 0 << -1;
    }

    void deleteKeepsTheKnobIndexValid()
    {
        QFETCH(int, rows);
        QFETCH(QJsonValue, index);
        QFETCH(int, deleted);
        QFETCH(int, indexAfter);

        QJsonObject own;
        if (!index.isUndefined())
            own.insert("Index", index);
        Editor editor(steps(rows), knobGroup(), "Keyvane[Q48]", 5, own);
        QTest::mousePress(editor.list()->viewport(), Qt::LeftButton, {}, editor.at(deleted));
        QTest::mouseRelease(editor.list()->viewport(), Qt::LeftButton, {}, editor.at(deleted));
        QTest::keyClick(editor.list(), Qt::Key_Delete);
        QStringList expected = actionIDs(steps(rows));
        expected.removeAt(deleted);
        QCOMPARE(actionIDs(editor.storedSteps()), expected);
        // A missing index reads as 0 here, so the row that starts without one passes whether or
        // not the deletion stores it.
        QCOMPARE(editor.stored().value("Settings").toObject().value("Index").toInt(), indexAfter);
        QCOMPARE(editor.list()->count(), rows - 1);
        // Each row has a delay editor, which must go together with its row.
        QCOMPARE(editor.list()->delayEditors().size(), rows - 1);
    }

    void deleteTellsThePluginWhichStepWent()
    {
        // IDs with hyphens show that the plugin is told the context form, without them.
        QJsonArray initial{step(stepA(), "AAAA-1"), step(stepB(), "BBBB-2"), step(stepA(), "CCCC-3")};
        Editor editor(initial);
        KVMultiActionListWidget *list = editor.list();
        RowLog log(list);
        QSignalSpy going(editor.key.label.get(), &KVActionCanvasLabel::sigWillDisappearForPrivatePluginAction);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, editor.at(0));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, editor.at(0));
        editor.key->multiActionItemIndex = 0; // what the inspector does on the press
        // Arrow keys move the row without a report; the step deleted is the one shown.
        QTest::keyClick(list, Qt::Key_Down);
        // Drained after the row has moved, so just the events of the deletion are left to compare.
        events();
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(going.count(), 1);
        // The key's index still says 0 while the list shows row 1. Going by the index would
        // wrongly name the first step.
        QCOMPARE(going.first(), (QVariantList{stepB(), "BBBB2"}));
        QCOMPARE(events(), QStringList{"willDisappear BBBB2"});
        QCOMPARE(actionIDs(editor.storedSteps()), (QStringList{"AAAA-1", "CCCC-3"}));
        QCOMPARE(list->currentRow(), -1);
        // The arrow key left no entry: the first report comes from the press, the second from the
        // deletion.
        QCOMPARE(log.take(), (QStringList{"0 " + stepA(), "-1 " + routine()}));
        // The key's index is reset together with the list's current row, so it cannot point at a
        // deleted step.
        QCOMPARE(editor.key->multiActionItemIndex, -1);
    }

    void deleteFromTheMenuAndTheInspector()
    {
        Editor editor(steps(3));
        MenuPicker picker;
        picker.pick = kDelete;
        // The right press itself chooses the step that the menu acts on, here the last one.
        QTest::mousePress(editor.list()->viewport(), Qt::RightButton, {}, editor.at(2));
        QTest::mouseRelease(editor.list()->viewport(), Qt::RightButton, {}, editor.at(2));
        QCOMPARE(actionIDs(editor.storedSteps()), (QStringList{"s0", "s1"}));
        // Without a current row nothing goes.
        emit editor.panel.sigDeleteMultiActionItemData();
        QCOMPARE(actionIDs(editor.storedSteps()), (QStringList{"s0", "s1"}));
        // With a current row the same signal that did nothing before now removes that row.
        editor.list()->setCurrentRow(0);
        emit editor.panel.sigDeleteMultiActionItemData();
        QCOMPARE(actionIDs(editor.storedSteps()), (QStringList{"s1"}));
    }
};

KV_TEST_MAIN(TestMultiActionEdit)
#include "tst_multiaction_edit.moc"
