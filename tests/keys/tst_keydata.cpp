/*
 * Checks a key's data object without a widget: which part of the action its accessors reach, when
 * changes are saved and reported, and when a folder action is refused. One field steers most of
 * it: multiActionItemIndex is -1 for the key's own action, or the position of an item in its
 * Actions list. The tests compare the object in memory with the manifest on disk, because the
 * setters save by themselves while installing an action does not.
 */
#include "KeySlotFixture.h"

using namespace KeySlotFixture;

namespace {

const char *kCoordinates = "5,0"; // location 10 of the default model
const char *kRoutine = "com.brightwell.keyvane.multiactions.routine";

} // namespace

// The key's data alone: no widget is made here.
class TestKeyData : public QObject
{
    Q_OBJECT

private slots:
    void init() { makeProfile(); }
    void cleanupTestCase() { KVProfileManager::release(); }

    void accessorsFollowItemIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("written"); // the item written; -1: the key's own action
        QTest::addColumn<int>("items");
        QTest::addColumn<QJsonObject>("settings");
        QTest::newRow("own action") << -1 << -1 << 2 << QJsonObject{{"k", 1}};
        // Replacing an item's settings keeps the ProfileUUID it already had: {"k": 1} written over
        // {"ProfileUUID": "P.kvProfile"} ends as both keys. The appended item in the next row had
        // none, so it holds just {"k": 1}.
        QTest::newRow("first item keeps its profile") << 0 << 0 << 2
                                                      << QJsonObject{{"k", 1}, {"ProfileUUID", "P.kvProfile"}};
        QTest::newRow("at the end appends") << 2 << 2 << 3 << QJsonObject{{"k", 1}};
    }

    // Runs the same four setters against the own action, an existing item and the position just
    // past the end, then checks both that the right part changed and that the rest did not.
    void accessorsFollowItemIndex()
    {
        QFETCH(int, index);
        QFETCH(int, written);
        QFETCH(int, items);
        QFETCH(QJsonObject, settings);
        KeyData key;
        ActionData action;
        action.UUID = kRoutine;
        action.ActionID = "own-id";
        action.Settings = QJsonObject{{"own", 1}};
        action.States = QJsonArray{QJsonObject{{"Title", "own"}}};
        const QJsonObject first{{"UUID", "a"}, {"Settings", QJsonObject{{"ProfileUUID", "P.kvProfile"}}}};
        action.Actions = QJsonArray{first, QJsonObject{{"UUID", "b"}}};
        key->setActionData(action);
        QCOMPARE(key->getActionData().coordinates, QString(kCoordinates));
        QVERIFY(storedAction(kCoordinates).isEmpty()); // installing saves nothing

        // With index 2 and two items, the first setter appends an item and the following ones must
        // reuse it, which is why the list ends at 3 items and not at 6.
        key->multiActionItemIndex = index;
        const QJsonArray states{QJsonObject{{"Title", "new"}}};
        key->setActionID("new-id");
        key->setState(2);
        key->setStates(states);
        key->setSettings(QJsonObject{{"k", 1}});

        // Read back through the item written, or the own action.
        key->multiActionItemIndex = written;
        QCOMPARE(key->getActionID(), QString("new-id"));
        QCOMPARE(key->getState(), 2);
        QCOMPARE(key->getStates(), states);
        QCOMPARE(key->getSettings(), settings);

        // No save is called after the setters, so whatever is read here they wrote themselves.
        const QJsonObject stored = storedAction(kCoordinates);
        const QJsonArray storedItems = stored.value("Actions").toArray();
        QCOMPARE(storedItems.size(), items);
        QCOMPARE(storedItems, key->getMultiActionData());
        if (written == -1) {
            QCOMPARE(stored.value("ActionID").toString(), QString("new-id"));
            QCOMPARE(stored.value("State").toInt(), 2);
            QCOMPARE(stored.value("States").toArray(), states);
            QCOMPARE(stored.value("Settings").toObject(), settings);
            QCOMPARE(storedItems.at(0).toObject().value("UUID").toString(), QString("a"));
            return;
        }
        QCOMPARE(stored.value("ActionID").toString(), QString("own-id"));
        // A missing key would also read as 0; the check shows that the 2 written to the item did
        // not reach the own action.
        QCOMPARE(stored.value("State").toInt(), 0);
        QCOMPARE(stored.value("Settings").toObject(), QJsonObject({{"own", 1}}));
        const QJsonObject item = storedItems.at(written).toObject();
        QCOMPARE(item.value("ActionID").toString(), QString("new-id"));
        // A JSON number is held as a double, so this makes sure the state was stored as a number
        // and not as text.
        QVERIFY(item.value("State").isDouble());
        QCOMPARE(item.value("State").toInt(), 2);
        QCOMPARE(item.value("States").toArray(), states);
        QCOMPARE(item.value("Settings").toObject(), settings);
    }

    // The handler looks at memory and disk at the moment of the report: the new colour must be
    // readable from the key by then, while the manifest must not have it yet.
    void titleChangeReportedBeforeSaving()
    {
        KeyData key;
        ActionData action;
        action.UUID = kRoutine;
        action.States = QJsonArray{QJsonObject{{"Title", "a"}}, QJsonObject{{"Title", "b"}}};
        action.Actions = QJsonArray{QJsonObject{{"States", QJsonArray{QJsonObject{{"Title", "step"}}}}}};
        key->setActionData(action);

        int reports = 0;
        QString seenInMemory;
        QString seenOnDisk;
        key->setTitleParametersChangedHandler([&] {
            ++reports;
            // Reading state 1, not 0, shows that the colour reached the later state too before the
            // report.
            seenInMemory = key->getTitleColor(1).name();
            const QJsonArray stored = storedAction(kCoordinates).value("States").toArray();
            seenOnDisk = stored.at(1).toObject().value("TitleColor").toString();
        });
        key->setTitleColor(QColor("#ff0000"));
        QCOMPARE(reports, 1);
        QCOMPARE(seenInMemory, QString("#ff0000"));
        QVERIFY(seenOnDisk.isEmpty());
        for (const QJsonValue &state : storedAction(kCoordinates).value("States").toArray())
            QCOMPARE(state.toObject().value("TitleColor").toString(), QString("#ff0000"));

        // An item's title is its own: written into the item, not reported.
        key->multiActionItemIndex = 0;
        key->setTitle("renamed");
        QCOMPARE(reports, 1);
        QCOMPARE(key->getTitle(0), QString("renamed"));
        // Back on the own action, title 0 is still "a", so renaming the step did not leak into the
        // key's own state.
        key->multiActionItemIndex = -1;
        QCOMPARE(key->getTitle(0), QString("a"));
        const QJsonObject item = storedAction(kCoordinates).value("Actions").toArray().at(0).toObject();
        QCOMPARE(item.value("States").toArray().at(0).toObject().value("Title").toString(), QString("renamed"));
    }

    void folderActionRefusal_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("mainProfile");
        QTest::addColumn<bool>("refused");
        // Refusal needs both conditions: a Q67 model and a main profile name other than the cached
        // profile's. Each accepted row breaks one of them.
        QTest::newRow("Q67 main profile") << "Keyvane[Q67]" << profileName() << false;
        QTest::newRow("Q67 page or folder") << "Keyvane[Q67]" << "MAIN.kvProfile" << true;
        QTest::newRow("other model page") << "Vorsk-Wb5" << "MAIN.kvProfile" << false;
    }

    void folderActionRefusal()
    {
        QFETCH(QString, model);
        QFETCH(QString, mainProfile);
        QFETCH(bool, refused);
        KeyData key(model, 0);
        key->setCurrentMainProfileName(mainProfile);
        QCOMPARE(key->refusesFolderAction(), refused);
    }
};

KV_TEST_MAIN(TestKeyData)
#include "tst_keydata.moc"
