/*
 * Exercises the data side of a single key: installing an action, reading and changing it, saving
 * it to the profile, and handling its custom picture files. init writes a fresh profile before
 * each test, and many tests then compare the key's copy in memory with what storedAction reads
 * back at the key's coordinates. The public multiActionItemIndex is the switch most accessors
 * depend on: at -1 they work on the key's own action, from 0 on they work on that entry of its
 * Actions array. The tests set it after installing the action. Signals are observed through spies
 * created before the call that should or should not emit them.
 */
#include "KeySlotFixture.h"
#include "plugins/KVPluginManager.h"

#include <QSignalSpy>

using namespace KeySlotFixture;

namespace {

// Column first, then row, as setActionDataCorrectsCoordinates confirms with column 5 and row 0.
const char *kCoordinates = "5,0"; // location 10 of the default model

// Builds a key action with the given steps. The fixed id "aaaa-bbbb" and the title "own" mark the
// key's own data, so a test can see whether a change meant for a step has leaked into the key.
ActionData actionWithItems(const QString &uuid, const QJsonArray &items)
{
    ActionData action;
    action.UUID = uuid;
    action.ActionID = "aaaa-bbbb";
    action.Actions = items;
    action.States = QJsonArray{QJsonObject{{"Title", "own"}}};
    return action;
}

} // namespace

class TestKeySlot : public QObject
{
    Q_OBJECT

private slots:
    void init() { makeProfile(); }
    void cleanupTestCase() { KVProfileManager::release(); }

    // ---- Construction and reset -------------------------------------------

    void newKeyHasDefaultAction()
    {
        // Taken before the key is created, to show at the end that creating a key neither writes
        // the manifest nor makes a folder for its coordinates.
        const QByteArray before = KVTest::readFile(manifestPath());
        Key key;
        QCOMPARE(key->getController(), QString("Keypad"));
        QCOMPARE(key->multiActionItemIndex, -1);
        QCOMPARE(key->getTarget(), 0);
        QVERIFY(!key->isOnClickStyles());

        const ActionData action = key->getActionData();
        QCOMPARE(action.coordinates, QString(kCoordinates));
        QCOMPARE(action.States.size(), 1);
        const QJsonObject expected{{"Image", ""},
                                   {"MultiActionImage", ""},
                                   {"Name", ""},
                                   {"Title", ""},
                                   {"ShowTitle", true},
                                   {"TitleColor", "#ffffff"},
                                   {"TitleAlignment", "bottom"},
                                   {"FontFamily", Utilities::getSoftwareDefaultFontFamily()},
                                   {"FontStyle", "Regular"},
                                   {"FontSize", 8},
                                   {"FontUnderline", false}};
        QCOMPARE(action.States.at(0).toObject(), expected);
        // The default size is a number in JSON, not text.
        QVERIFY(action.States.at(0).toObject().value("FontSize").isDouble());
        QCOMPARE(KVTest::readFile(manifestPath()), before);
        QVERIFY(!QFileInfo::exists(Utilities::getKeyvaneProfilePath() + "/" + kCoordinates));
    }

    // Built directly and not through the Key helper, so the label has no location yet: -1 in both
    // coordinates and no device.
    void constructorStartsWithoutLocation()
    {
        KVActionCanvasLabel label(nullptr);
        QCOMPARE(label.getLocation(), -1);
        QCOMPARE(label.getActionData().coordinates, QString("-1,-1"));
        QCOMPARE(label.getCurrentDeviceUUID(), QString());
        QVERIFY(label.acceptDrops());
        QCOMPARE(label.focusPolicy(), Qt::StrongFocus);
    }

    // Each field is first given a value that differs from its default, since otherwise the checks
    // after the reset would pass without the reset doing anything.
    void resetClearsDisplayData()
    {
        Key key;
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine", {QJsonObject()}));
        key->multiActionItemIndex = 0;
        key->setTarget(3);
        key->setTmpDisplayString("t");
        key->setTmpDisplayImageData("x");
        key->setPropertyInspectorContext("ctx");
        key->setPluginFilePath("/p");
        key->resetActionData();
        QCOMPARE(key->multiActionItemIndex, -1);
        QCOMPARE(key->getTarget(), 0);
        QVERIFY(key->getTmpDisplayString().isEmpty());
        QVERIFY(key->getTmpDisplayImageData().isEmpty());
        QVERIFY(key->getPropertyInspectorContext().isEmpty());
        QVERIFY(key->getPluginFilePath().isEmpty());
        QVERIFY(key->getActionData().UUID.isEmpty());
    }

    // With the controller "btn" a reset must change nothing: action, step index and temporary text
    // all survive.
    void resetLeavesSideButtonAlone()
    {
        Key key;
        key->setController("btn");
        key->setActionData(actionWithItems("x.y", {QJsonObject()}));
        key->multiActionItemIndex = 0;
        key->setTmpDisplayString("t");
        key->resetActionData();
        QCOMPARE(key->getActionData().UUID, QString("x.y"));
        QCOMPARE(key->multiActionItemIndex, 0);
        QCOMPARE(key->getTmpDisplayString(), QString("t"));
    }

    // ---- Installing an action ---------------------------------------------

    void setActionDataCorrectsCoordinates()
    {
        Key key;
        ActionData action(7, 7);
        action.UUID = "com.example.unknown";
        key->setActionData(action);
        QCOMPARE(key->getActionData().coordinates, QString(kCoordinates));
        QCOMPARE(key->getColumn(), 5);
        QCOMPARE(key->getRow(), 0);
        // Installing an action changes the key in memory only; this action's UUID must not appear
        // in the manifest.
        QVERIFY(KVTest::readFile(manifestPath()).indexOf("com.example.unknown") < 0);
    }

    // At this negative location the key acts as a plain holder. The coordinates "7,7" are kept,
    // and although an installed plugin declares the action, no folder is looked up and nothing is
    // announced.
    void scratchSlotOnlyStores()
    {
        Key key(QStringLiteral("Vorsk-Wb5"), -10086);
        KVTest::installPlugin("scratch.quavenPlugin", QJsonObject{{"UUID", "com.example.scratch"}});
        QSignalSpy spy(key.label.get(), &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction);
        ActionData action(7, 7);
        action.UUID = "com.example.scratch";
        key->setActionData(action);
        QCOMPARE(key->getActionData().coordinates, QString("7,7"));
        QVERIFY(key->getPluginFilePath().isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    // An absent flag counts as true, but a value that is present and not a boolean, such as the
    // text "yes", counts as false.
    void manifestFlags_data()
    {
        QTest::addColumn<QJsonValue>("userTitle");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text") << QJsonValue("yes") << false;
    }

    void manifestFlags()
    {
        QFETCH(QJsonValue, userTitle);
        QFETCH(bool, expected);
        // Both the UUID and the folder name contain the row's tag, so a plugin installed by an
        // earlier row cannot answer for this one.
        QJsonObject manifestAction{{"UUID", QString("com.example.flags.%1").arg(QTest::currentDataTag())}};
        if (!userTitle.isUndefined())
            manifestAction.insert("UserTitleEnabled", userTitle);
        const QString folder =
            KVTest::installPlugin(QString("flags-%1.quavenPlugin").arg(QTest::currentDataTag()), manifestAction);

        // Location -1: flags and plugin folder are refreshed, nothing is announced.
        Key key(QStringLiteral("Vorsk-Wb5"), -1);
        QSignalSpy spy(key.label.get(), &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction);
        ActionData action;
        action.UUID = manifestAction.value("UUID").toString();
        // The record starts with the opposite of the expected value, so the check passes only if
        // the flag is taken from the manifest. SupportedInMultiActions works the same way: it
        // starts false and the manifest leaves it out, so it must end up true.
        action.UserTitleEnabled = !expected;
        action.SupportedInMultiActions = false;
        key->setActionData(action);
        QCOMPARE(key->userTitleEnabled(), expected);
        QCOMPARE(key->getActionData().SupportedInMultiActions, true);
        // Both paths go through QDir so that a difference in spelling, such as a trailing slash,
        // does not matter.
        QCOMPARE(QDir(key->getPluginFilePath()).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(spy.count(), 0);
    }

    // The signal carries the action UUID, the context and the settings, in that order. The context
    // is the action id without dashes, so "abcd-1234-ef" arrives as "abcd1234ef".
    void installedActionIsAnnounced()
    {
        KVTest::installPlugin("announce.quavenPlugin", QJsonObject{{"UUID", "com.example.announce"}});
        Key key;
        QSignalSpy spy(key.label.get(), &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction);
        ActionData action;
        action.UUID = "com.example.announce";
        action.ActionID = "abcd-1234-ef";
        action.Settings = QJsonObject{{"k", 1}};
        key->setActionData(action);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("com.example.announce"));
        QCOMPARE(spy.at(0).at(1).toString(), QString("abcd1234ef"));
        QCOMPARE(spy.at(0).at(2).toJsonObject(), QJsonObject({{"k", 1}}));
    }

    // The plugin is installed and its folder deleted before the key exists, which leaves an action
    // that is known but counts as removed. Such an action is installed on the key without being
    // announced.
    void removedPluginIsNotAnnounced()
    {
        const QString folder = KVTest::installPlugin("gone.quavenPlugin", QJsonObject{{"UUID", "com.example.gone"}});
        QVERIFY(QDir(folder).removeRecursively());
        Key key;
        QSignalSpy spy(key.label.get(), &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction);
        ActionData action;
        action.UUID = "com.example.gone";
        action.UserTitleEnabled = false;
        key->setActionData(action);
        QVERIFY(KVPluginManager::isPluginRemoved("Vorsk-Wb5", "com.example.gone"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(key->userTitleEnabled(), false); // folder missing: the record's flags stay
    }

    // With neither UUID nor action id the context is empty and no id is made up.
    // contextMakesMissingActionId shows the other case, where a UUID is present.
    void emptyActionIsNotAnnounced()
    {
        Key key;
        QSignalSpy spy(key.label.get(), &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction);
        key->setActionData(ActionData());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(key->getContext(), QString());
    }

    // ---- Derived queries ----------------------------------------------------

    void currentPage_data()
    {
        QTest::addColumn<QJsonArray>("pages");
        QTest::addColumn<int>("expected");
        QTest::newRow("second") << QJsonArray{"other", "page"} << 2;
        QTest::newRow("missing") << QJsonArray{"other"} << -1;
        QTest::newRow("last match wins") << QJsonArray{"page", "page"} << 2;
        QTest::newRow("empty") << QJsonArray{} << -1;
    }

    void currentPage()
    {
        QFETCH(QJsonArray, pages);
        QFETCH(int, expected);
        makeProfile(QJsonObject{{"Actions", QJsonObject()},
                                {"Pages", QJsonObject{{"Current", "page"}, {"Pages", pages}}}});
        Key key;
        // The page list is stored in the main profile, so the key needs that profile's name and
        // path as well as the name of the page to look for.
        key->setCurrentMainProfileName(profileName());
        key->setCurrentMainProfilePath(profilePath());
        key->setCurrentProfileName("page");
        QCOMPARE(key->getCurrentPags(), expected);
    }

    // An empty action and the three container actions are refused, while the website action is
    // accepted.
    void webIconSupport_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("routine") << "com.brightwell.keyvane.multiactions.routine" << false;
        QTest::newRow("random") << "com.brightwell.keyvane.multiactions.random" << false;
        QTest::newRow("knob group") << "com.brightwell.keyvane.system.KnobOperatingGroup" << false;
        QTest::newRow("website") << "com.brightwell.keyvane.system.website" << true;
    }

    void webIconSupport()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, expected);
        Key key;
        ActionData action;
        action.UUID = uuid;
        key->setActionData(action);
        QCOMPARE(key->isSupportGetWebIcon(), expected);
    }

    // ---- Action id, settings, state and states ------------------------------

    void keyLevelStateIsSaved()
    {
        Key key;
        key->setActionData(actionWithItems("com.example.x", {}));
        key->setState(1);
        QCOMPARE(key->getState(), 1);
        QCOMPARE(storedAction(kCoordinates).value("State"), QJsonValue(1));
        QCOMPARE(storedAction(kCoordinates).value("UUID"), QJsonValue("com.example.x"));
    }

    // With step 0 selected, state 2 goes into that step. The key's own state stays 0 and the
    // second step does not even gain a State field, both in the saved data.
    void itemLevelStateTouchesOnlyTheItem()
    {
        Key key;
        const QString routine = "com.brightwell.keyvane.multiactions.routine";
        key->setActionData(actionWithItems(routine, {QJsonObject{{"UUID", "a"}}, QJsonObject{{"UUID", "b"}}}));
        key->multiActionItemIndex = 0;
        key->setState(2);
        QCOMPARE(key->getState(), 2);
        QCOMPARE(key->getActionData().State, 0);
        const QJsonArray stored = storedAction(kCoordinates).value("Actions").toArray();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).toObject().value("State"), QJsonValue(2));
        // The type is checked as well, so a state saved as text would fail.
        QVERIFY(stored.at(0).toObject().value("State").isDouble());
        QVERIFY(!stored.at(1).toObject().contains("State"));
        QCOMPARE(storedAction(kCoordinates).value("State"), QJsonValue(0));
    }

    // The action has two steps, so index 2 is just past the end and index 5 leaves a gap.
    void itemPastTheEndIsAppended_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("at the end") << 2;
        QTest::newRow("beyond the end") << 5;
    }

    // Writing to a step that does not exist adds one step at the end and fills no gap. With index
    // 5 the array grows from 2 to 3 entries, not to 6, and the new entry holds nothing but the id.
    void itemPastTheEndIsAppended()
    {
        QFETCH(int, index);
        Key key;
        const QString routine = "com.brightwell.keyvane.multiactions.routine";
        key->setActionData(actionWithItems(routine, {QJsonObject{{"UUID", "a"}}, QJsonObject{{"UUID", "b"}}}));
        key->multiActionItemIndex = index;
        key->setActionID("new-id");
        const QJsonArray items = key->getMultiActionData();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(2).toObject(), QJsonObject({{"ActionID", "new-id"}}));
        QCOMPARE(storedAction(kCoordinates).value("Actions").toArray(), items);
        // The key's own id must not take the value meant for the step.
        QCOMPARE(key->getActionData().ActionID, QString("aaaa-bbbb"));
    }

    // The same getters answer for the key at index -1 and for the step at index 0.
    // getThisActionUUID ignores the index and keeps naming the key's action, while the context
    // follows the step's id, "item-1" becoming "item1".
    void actionIdFollowsTheItemIndex()
    {
        Key key;
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine",
                                           {QJsonObject{{"ActionID", "item-1"}, {"UUID", "u.item"}}}));
        QCOMPARE(key->getActionID(), QString("aaaa-bbbb"));
        QCOMPARE(key->getActionUUID(), QString("com.brightwell.keyvane.multiactions.routine"));
        key->multiActionItemIndex = 0;
        QCOMPARE(key->getActionID(), QString("item-1"));
        QCOMPARE(key->getActionUUID(), QString("u.item"));
        QCOMPARE(key->getThisActionUUID(), QString("com.brightwell.keyvane.multiactions.routine"));
        QCOMPARE(key->getContext(), QString("item1"));
        key->setActionID("item-2");
        QCOMPARE(key->getMultiActionItemData(0).value("ActionID"), QJsonValue("item-2"));
        QCOMPARE(key->getActionData().ActionID, QString("aaaa-bbbb"));
    }

    // New settings replace the old ones, so "b" is gone in both rows. The exception is
    // ProfileUUID: it is carried over when the new settings lack it, and a new value takes
    // precedence over the old.
    void itemSettingsKeepProfileReference_data()
    {
        QTest::addColumn<QJsonObject>("newSettings");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("without reference")
            << QJsonObject{{"a", 1}} << QJsonObject{{"a", 1}, {"ProfileUUID", "OLD.kvProfile"}};
        QTest::newRow("own reference") << QJsonObject{{"a", 1}, {"ProfileUUID", "NEW.kvProfile"}}
                                       << QJsonObject{{"a", 1}, {"ProfileUUID", "NEW.kvProfile"}};
    }

    // Uses a step that refers to a child profile; losing ProfileUUID would cut the step off from
    // that profile. The key's own settings must stay empty meanwhile.
    void itemSettingsKeepProfileReference()
    {
        QFETCH(QJsonObject, newSettings);
        QFETCH(QJsonObject, expected);
        Key key;
        const QJsonObject item{{"UUID", "com.brightwell.keyvane.profile.openchild"},
                               {"Settings", QJsonObject{{"ProfileUUID", "OLD.kvProfile"}, {"b", 2}}}};
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine", {item}));
        key->multiActionItemIndex = 0;
        key->setSettings(newSettings);
        QCOMPARE(key->getSettings(), expected);
        QCOMPARE(key->getThisSettings(), QJsonObject());
        QCOMPARE(storedAction(kCoordinates).value("Actions").toArray().at(0).toObject().value("Settings").toObject(),
                 expected);
    }

    // The counterpart to itemSettingsKeepProfileReference: on the key's own plain action nothing
    // is carried over, and the old ProfileUUID disappears.
    void keySettingsReplaceWhole()
    {
        Key key;
        ActionData action;
        action.UUID = "com.example.x";
        action.Settings = QJsonObject{{"ProfileUUID", "OLD"}};
        key->setActionData(action);
        key->setSettings(QJsonObject{{"a", 1}});
        QCOMPARE(storedAction(kCoordinates).value("Settings").toObject(), QJsonObject({{"a", 1}}));
    }

    // The "This" accessors address the key even while a step is selected, so both sets of settings
    // can be read side by side without changing the index.
    void thisSettingsIgnoreTheItem()
    {
        Key key;
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine",
                                           {QJsonObject{{"Settings", QJsonObject{{"i", 1}}}}}));
        key->multiActionItemIndex = 0;
        key->setThisSettings(QJsonObject{{"own", true}});
        QCOMPARE(key->getThisSettings(), QJsonObject({{"own", true}}));
        QCOMPARE(key->getSettings(), QJsonObject({{"i", 1}}));
        QCOMPARE(storedAction(kCoordinates).value("Settings").toObject(), QJsonObject({{"own", true}}));
    }

    // A step without a States field reads as an empty array. Setting states on the step leaves the
    // key's "own" title alone, and after the index returns to -1 the same call empties the key's
    // states and saves that.
    void statesFollowTheItemIndex()
    {
        Key key;
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine", {QJsonObject()}));
        key->multiActionItemIndex = 0;
        QCOMPARE(key->getStates(), QJsonArray());
        key->setStates(QJsonArray{QJsonObject{{"Title", "item"}}});
        QCOMPARE(key->getMultiActionItemData(0).value("States").toArray().size(), 1);
        QCOMPARE(key->getActionData().States.at(0).toObject().value("Title"), QJsonValue("own"));
        key->multiActionItemIndex = -1;
        key->setStates(QJsonArray{});
        QCOMPARE(storedAction(kCoordinates).value("States").toArray(), QJsonArray());
    }

    // Index 5 lies past the two steps, and the readers return their defaults there without
    // failing. Step 1 has an x but no y coordinate, so one comes back as 4 and the other as -1.
    void itemReadersGiveDefaults()
    {
        Key key;
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine",
                                           {QJsonObject(), QJsonObject{{"Settings", QJsonObject{{"xCoordinate", 4}}}}}));
        QCOMPARE(key->getMultiActionItemSettingsData(5), QJsonObject());
        QCOMPARE(key->getMultiActionItemDelaysData(5), QJsonObject());
        key->multiActionItemIndex = 5;
        QCOMPARE(key->getMouseEventActionXCoordinate(), -1);
        QCOMPARE(key->getMultimediaActionIndex(), 0);
        QCOMPARE(key->getState(), 0);
        key->multiActionItemIndex = 1;
        QCOMPARE(key->getMouseEventActionXCoordinate(), 4);
        QCOMPARE(key->getMouseEventActionYCoordinate(), -1);
    }

    // The defaults differ: the action index and the wheel movement fall back to 0, the rest to -1,
    // so an unset coordinate can be told from a real 0. Numbers given as text are not converted,
    // so "3" reads as 0 and "10" as -1.
    void typedReaders_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QList<int>>("expected");
        // actionIdx, mouseEventIndex, mouseButtonIndex, mouseRadioButtonIndex, x, y, wheel
        QTest::newRow("empty") << QJsonObject() << QList<int>{0, -1, -1, -1, -1, -1, 0};
        QTest::newRow("values") << QJsonObject{{"actionIdx", 3},     {"mouseEventIndex", 2},
                                               {"mouseButtonIndex", 1}, {"mouseRadioButtonIndex", 0},
                                               {"xCoordinate", 10},  {"yCoordinate", 20},
                                               {"amountOfWheelMovement", -5}}
                                << QList<int>{3, 2, 1, 0, 10, 20, -5};
        QTest::newRow("texts") << QJsonObject{{"actionIdx", "3"}, {"xCoordinate", "10"}}
                               << QList<int>{0, -1, -1, -1, -1, -1, 0};
    }

    void typedReaders()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QList<int>, expected);
        Key key;
        ActionData action;
        action.Settings = settings;
        key->setActionData(action);
        // The order must match the list in the data rows, since the values are compared by
        // position.
        const QList<int> got{key->getMultimediaActionIndex(),        key->getMouseEventActionEventIndex(),
                             key->getMouseEventActionButtonIndex(),  key->getMouseRadioButtonIndex(),
                             key->getMouseEventActionXCoordinate(),  key->getMouseEventActionYCoordinate(),
                             key->getMouseEventActionAmountOfWheelMovement()};
        QCOMPARE(got, expected);
    }

    // The step is chosen by the argument here, while multiActionItemIndex stays at -1. The delays
    // are saved in the step under "MultiActionDelays".
    void itemDelaysAreStored()
    {
        Key key;
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine", {QJsonObject{{"UUID", "a"}}}));
        key->setMultiActionItemDelaysData(QJsonObject{{"delay", 100}}, 0);
        QCOMPARE(key->getMultiActionItemDelaysData(0), QJsonObject({{"delay", 100}}));
        QCOMPARE(storedAction(kCoordinates).value("Actions").toArray().at(0).toObject().value("MultiActionDelays"),
                 QJsonValue(QJsonObject{{"delay", 100}}));
    }

    // Having at least one step is what sets the flag; emptying the step list clears it although
    // the UUID still names a routine.
    void multiActionFlag()
    {
        Key key;
        QVERIFY(!key->isInMultiAction());
        key->setActionData(actionWithItems("com.brightwell.keyvane.multiactions.routine", {QJsonObject()}));
        QVERIFY(key->isInMultiAction());
        key->setMultiActionData(QJsonArray());
        QVERIFY(!key->isInMultiAction());
    }

    // A field of the wrong type does not keep its value: the number 20 gives the size "8", because
    // the record holds text, "no" gives false and the number 5 gives an empty colour. An array
    // entry that is no object still produces a record, filled with defaults, so the records keep
    // the positions of the states.
    void statesToRecords()
    {
        const QList<StatesData> records = KVActionCanvasLabel::StatesJsonArrayToStatesData(
            QJsonArray{QJsonObject{{"Title", "Hi"}, {"FontSize", 20}, {"ShowTitle", "no"}, {"TitleColor", 5}}, 5});
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).Title, QString("Hi"));
        QCOMPARE(records.at(0).FontSize, QString("8"));
        QCOMPARE(records.at(0).ShowTitle, false);
        QCOMPARE(records.at(0).TitleColor, QString());
        QCOMPARE(records.at(1).Title, QString());
        QCOMPARE(records.at(1).ShowTitle, true);
        QCOMPARE(records.at(1).FontUnderline, false);
        QCOMPARE(records.at(1).FontSize, QString("8"));
    }

    // ---- File information and custom images ----------------------------------

    void fileInformation()
    {
        Key key;
        const QString folder = KVTest::homeFolder() + "/files";
        QDir().mkpath(folder);
        const QString document = folder + "/notes.txt";
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // For an ordinary file source, target and path are all the same.
        FileInformation info = key->getFileInformation(document);
        QCOMPARE(info.baseName, QString("notes"));
        QCOMPARE(info.fileName, QString("notes.txt"));
        QCOMPARE(info.filePath, document);
        QCOMPARE(info.sourceFilePath, document);
        QCOMPARE(info.targetFilePath, document);
        QCOMPARE(info.dirPath, folder);

        // The target of this link does not exist, so the link stands for itself and its own name
        // and path are reported.
        const QString link = folder + "/dangling.lnk";
        QVERIFY(QFile::link(folder + "/missing.txt", link));
        info = key->getFileInformation(link);
        QCOMPARE(info.targetFilePath, link);
        QCOMPARE(info.filePath, link);
        QCOMPARE(info.fileName, QString("dangling.lnk"));

        const QString goodLink = folder + "/good.lnk";
        QVERIFY(QFile::link(document, goodLink));
        info = key->getFileInformation(goodLink);
        // For a link that resolves, the file name and the target path are those of the document,
        // while filePath stays the link. The canonical path is used because the folder itself may
        // be reached through links.
        QCOMPARE(info.targetFilePath, QFileInfo(document).canonicalFilePath());
        QCOMPARE(info.fileName, QString("notes.txt"));
        QCOMPARE(info.filePath, goodLink);

        // A path with no file behind it still gets its names filled in; the missing icon is what
        // shows the difference.
        info = key->getFileInformation(folder + "/none.txt");
        QCOMPARE(info.fileName, QString("none.txt"));
        QCOMPARE(info.targetFilePath, folder + "/none.txt");
        QVERIFY(info.icon.isNull());
    }

    // The old layout keeps pictures in a folder per key, named after the key's coordinates.
    void oldCustomImagesPath()
    {
        Key key;
        QCOMPARE(key->getOldCustomImagesAbsolutePath("state0.png"),
                 QDir::toNativeSeparators(profilePath() + "/5,0/CustomImages/state0.png"));
    }

    // Lays out files that must go and files that must stay. In the shared Images folder a picture
    // goes if a state names it, while in the key's old folder the files directly inside go even
    // though no state mentions them; its subfolders are left alone.
    void removeCustomImages()
    {
        Key key;
        const QString images = profilePath() + "/Images";
        const QString old = profilePath() + "/5,0/CustomImages";
        QDir().mkpath(images);
        QDir().mkpath(old + "/sub");
        for (const QString &path : {images + "/custom.png", images + "/other.png", old + "/state0.png",
                                    old + "/sub/keep.png", profilePath() + "/kept.png"}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Apart from "custom.png" these values lead to no deletion: a resource path, names that
        // climb out of the Images folder to the profile's own files, and the parent folder itself.
        ActionData action;
        action.States = QJsonArray{QJsonObject{{"Image", "custom.png"}},
                                   QJsonObject{{"Image", ":/images/defaultActionImage.png"}},
                                   QJsonObject{{"Image", "../kept.png"}}, QJsonObject{{"Image", ".."}},
                                   QJsonObject{{"Image", "../manifest.json"}}};
        key->setActionData(action);
        const QByteArray manifest = KVTest::readFile(manifestPath());
        key->removeCustomImages();

        QVERIFY(!QFileInfo::exists(images + "/custom.png"));
        QVERIFY(QFileInfo::exists(images + "/other.png"));
        QVERIFY(!QFileInfo::exists(old + "/state0.png"));
        QVERIFY(QFileInfo::exists(old + "/sub/keep.png"));
        QVERIFY(QFileInfo::exists(profilePath() + "/kept.png"));
        QCOMPARE(KVTest::readFile(manifestPath()), manifest);
        // Deleting the files does not edit the states; the five entries, including the one whose
        // file is gone, remain.
        QCOMPARE(key->getActionData().States.size(), 5);
    }

    // Neither picture folder has been created, and the call must cope with that and leave the
    // manifest in place.
    void removeCustomImagesWithoutFolders()
    {
        Key key;
        key->removeCustomImages();
        QVERIFY(QFileInfo::exists(manifestPath()));
    }

    // ---- Parts of the rendering half used here ---------------------------------

    void exchangeDisplayData()
    {
        Key a, b;
        a->setTmpDisplayString("A");
        a->setTmpDisplayImageData("imgA");
        a->setTarget(1);
        b->setTmpDisplayString("B");
        KVActionCanvasLabel::exchangeTmpDisplayData(a.label.get(), b.label.get());
        QCOMPARE(a->getTmpDisplayString(), QString("B"));
        QCOMPARE(b->getTmpDisplayString(), QString("A"));
        QCOMPARE(b->getTmpDisplayImageData(), QByteArray("imgA"));
        QCOMPARE(b->getTarget(), 1);
        QCOMPARE(a->getTarget(), 0);
        // A null partner makes the call do nothing, so a keeps the "B" it has just received.
        KVActionCanvasLabel::exchangeTmpDisplayData(a.label.get(), nullptr);
        QCOMPARE(a->getTmpDisplayString(), QString("B"));
    }

    // Clearing a picture is announced by the same signal as a new one, with empty image data. The
    // other arguments are the action id, location 10, column 5 and row 0.
    void clearPictureNotifiesViews()
    {
        Key key;
        ActionData action;
        action.ActionID = "id-1";
        key->setActionData(action);
        QSignalSpy spy(key.label.get(), &KVActionCanvasLabel::sigSendImageData);
        key->clearThisPixmap();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("id-1"));
        QCOMPARE(spy.at(0).at(1).toInt(), 10);
        QCOMPARE(spy.at(0).at(2).toInt(), 5);
        QCOMPARE(spy.at(0).at(3).toInt(), 0);
        QVERIFY(spy.at(0).at(4).toByteArray().isEmpty());
    }

    void stopMultiAction()
    {
        Key key;
        // The flags are shared pointers held here as well as in the map, so they can still be read
        // after the map entry has been removed.
        auto flag = [] { return std::make_shared<std::atomic_bool>(true); };
        const auto first = flag(), second = flag(), third = flag(), other = flag();
        // The map is keyed by the location written as text: "10" is this key, and "99" stands for
        // another key that must not be touched.
        key->multiActionRunFlags.insert("10", {first, second, third});
        key->multiActionRunFlags.insert("99", {other});
        key->stopPerformMultiAction();
        // The oldest run of the key stops; only the key's own entry goes.
        QVERIFY(!*first);
        QVERIFY(!*second);
        QVERIFY(*third);
        QVERIFY(*other);
        QCOMPARE(key->multiActionRunFlags.keys(), QStringList{"99"});
    }

    // Asking for the context of an action with a UUID but no id has a side effect: an id is
    // created, kept and saved to the profile. The context is that id without its dashes, 32 of 36
    // characters, and a second call must return the same one.
    void contextMakesMissingActionId()
    {
        Key key;
        ActionData action;
        action.UUID = "com.example.context";
        key->setActionData(action);
        const QString context = key->getContext();
        QCOMPARE(context.size(), 32);
        QVERIFY(!context.contains('-'));
        const QString actionID = key->getActionData().ActionID;
        QCOMPARE(actionID.size(), 36);
        QCOMPARE(QString(actionID).remove('-'), context);
        QCOMPARE(storedAction(kCoordinates).value("ActionID"), QJsonValue(actionID));
        QCOMPARE(key->getContext(), context);
    }

    // The picture exists only in the old folder of the key. Asking for its path moves the file to
    // the shared Images folder under a new name and updates the state in memory and in the
    // profile, so a getter changes both files and data here.
    void legacyPictureIsMoved()
    {
        Key key;
        ActionData action;
        action.States = QJsonArray{QJsonObject{{"Image", "state0.png"}}};
        key->setActionData(action);
        const QString old = profilePath() + "/5,0/CustomImages/state0.png";
        QDir().mkpath(QFileInfo(old).path());
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("picture");
        // Closing flushes the content to disk, which has to happen before the file is moved and
        // read back.
        file.close();

        const QString path = key->getCustomImagesAbsolutePath("state0.png");
        const QString name = QFileInfo(path).fileName();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(profilePath() + "/Images/x").absolutePath());
        // The new name has 31 characters, 27 of them before the ".png" taken over from the old
        // name.
        QCOMPARE(name.size(), 31);
        QVERIFY(name.endsWith(".png"));
        QCOMPARE(KVTest::readFile(path), QByteArray("picture"));
        QVERIFY(!QFileInfo::exists(old));
        QCOMPARE(key->getImage(0), name);
        QCOMPARE(storedAction(kCoordinates).value("States").toArray().at(0).toObject().value("Image"),
                 QJsonValue(name));
    }

    // For the switch action the Index setting picks Image0 or Image1, and a missing Index counts
    // as 0. Any other position, or a missing Image1, falls back to Image, and a plain key uses
    // Image whatever its Index says.
    void stateImage_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonValue>("index");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("expected");
        const QString hotkeySwitch = "com.brightwell.keyvane.system.hotkeySwitch";
        const QJsonObject both{{"Image", "plain"}, {"Image0", "first"}, {"Image1", "second"}};
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("plain key") << "com.example.x" << QJsonValue(1) << both << -1 << "plain";
        QTest::newRow("switch default position") << hotkeySwitch << absent << both << -1 << "first";
        QTest::newRow("switch position 0") << hotkeySwitch << QJsonValue(0) << both << -1 << "first";
        QTest::newRow("switch position 1") << hotkeySwitch << QJsonValue(1) << both << -1 << "second";
        QTest::newRow("switch other position") << hotkeySwitch << QJsonValue(2) << both << -1 << "plain";
        QTest::newRow("switch without Image1") << hotkeySwitch << QJsonValue(1)
                                               << QJsonObject{{"Image", "plain"}, {"Image0", "first"}} << -1
                                               << "plain";
        QTest::newRow("switch without pictures") << hotkeySwitch << QJsonValue(0) << QJsonObject() << -1 << "";
        // With a step selected the picture comes from the step's own states, although the key is a
        // switch with both pictures set.
        QTest::newRow("switch item") << hotkeySwitch << QJsonValue(1) << both << 0 << "item";
    }

    void stateImage()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonValue, index);
        QFETCH(QJsonObject, state);
        QFETCH(int, item);
        QFETCH(QString, expected);
        Key key;
        ActionData action;
        action.UUID = uuid;
        // Inserting an undefined value is avoided so that the "default position" row really has no
        // Index.
        if (!index.isUndefined())
            action.Settings.insert("Index", index);
        action.States = QJsonArray{state};
        // The step is present in each row, so rows with item -1 also show that its picture is not
        // used by mistake.
        action.Actions = QJsonArray{QJsonObject{{"States", QJsonArray{QJsonObject{{"Image", "item"}}}}}};
        key->setActionData(action);
        key->multiActionItemIndex = item;
        QCOMPARE(key->getImage(0), expected);
        // Key and step have one state each, so state 1 is out of range and gives an empty name.
        QCOMPARE(key->getImage(1), QString());
    }

    // There is no file in the old folder to move, so the caller gets the plain path in Images, the
    // state keeps its name and nothing is written to the profile.
    void legacyPictureMissing()
    {
        Key key;
        ActionData action;
        action.States = QJsonArray{QJsonObject{{"Image", "state0.png"}}};
        key->setActionData(action);
        QCOMPARE(key->getCustomImagesAbsolutePath("state0.png"),
                 QDir::toNativeSeparators(profilePath() + "/Images/state0.png"));
        QCOMPARE(key->getImage(0), QString("state0.png"));
        QVERIFY(storedAction(kCoordinates).isEmpty());
    }

    // Asking for a path creates the Images folder, so a caller can write the picture there at
    // once.
    void customImagePathMakesFolder()
    {
        Key key;
        const QString path = key->getCustomImagesAbsolutePath("pic.png");
        QCOMPARE(path, QDir::toNativeSeparators(profilePath() + "/Images/pic.png"));
        QVERIFY(QFileInfo(profilePath() + "/Images").isDir());

        // Without a profile nothing is created.
        key->setCurrentProfilePath(QString());
        QCOMPARE(key->getCustomImagesAbsolutePath("other.png"), QDir::toNativeSeparators("/Images/other.png"));
        QVERIFY(!QFileInfo::exists("/Images"));
    }
};

KV_TEST_MAIN(TestKeySlot)
#include "tst_keyslot.moc"
