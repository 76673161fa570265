/*
 * Checks which JSON events a connected plugin receives when operations are called on a virtual
 * key. initTestCase writes a profile and a plugin with three actions, then starts one client on
 * that plugin's folder, and the tests share this client. A typical test installs an action on a
 * key, drops what the installation sent by calling events(), calls the operation and compares the
 * next batch from events(). The connection outlives the single test, so anything left unread would
 * be counted with the next batch. cleanupTestCase drops the client before it detaches the devices
 * and releases the profile manager.
 */
#include "PluginClient.h"
#include "KeyPictureFixture.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginServer.h"

#include <QSignalSpy>
#include <QWebSocket>

using namespace KeySlotFixture;
using namespace KeyPictureFixture;

namespace {

const QString kFirst = "com.example.events.first";
const QString kSecond = "com.example.events.second";
// The end mark for takeUntilMarker. The plugin declares it next to the two actions under test, and
// no test here installs a key with it, so it stays apart from the events being compared.
const QString kMarker = "com.example.events.marker";
const QString kRoutine = "com.brightwell.keyvane.multiactions.routine";
// Contexts are compared with this id after its four dashes are removed, which turns 36 characters
// into 32.
const QString kActionID = "AAAAAAAA-BBBB-CCCC-DDDD-000000000001";

// A plugin on a loopback socket that keeps every event the server sends it.
struct PluginClient : KVTest::PluginClient
{
    QList<QJsonObject> eventsUntilMarker() { return takeUntilMarker(kMarker); }
};

} // namespace

class TestKeyPlugin : public QObject
{
    Q_OBJECT

    QString folder;
    // Created in initTestCase and not together with the test object, because the plugin folder it
    // is started on must be written first.
    std::unique_ptr<PluginClient> client;

    // A call whose result is ignored discards what has arrived so far; the tests do this between
    // setting up a key and calling the operation under test.
    QList<QJsonObject> events() { return client->eventsUntilMarker(); }

    // A routine key whose steps are first, second (without action id) and first.
    ActionData routine()
    {
        ActionData data = action(kRoutine);
        // The entry at index 2 has an empty UUID and yields no event, so the entry at index 3 is
        // the third event of a full run. Font size and colour are given as text, and stepTitleLook
        // checks what they turn into.
        data.Actions = QJsonArray{
            QJsonObject{{"UUID", kFirst}, {"ActionID", "11-22-33-44-55"}, {"Settings", QJsonObject{{"n", 1}}},
                        {"State", 1}, {"Title", "One"}, {"TitleColor", "red"}, {"FontSize", "12"}},
            QJsonObject{{"UUID", kSecond}, {"TitleColor", "no colour"}, {"FontSize", ""}},
            QJsonObject{{"UUID", ""}, {"ActionID", "skipped"}},
            QJsonObject{{"UUID", kFirst}, {"ActionID", "66-77"}, {"FontStyle", "Bold Italic"}}};
        return data;
    }

private slots:
    void initTestCase()
    {
        makeProfile();
        // The path is kept because pluginRemovedOrBack compares the key's plugin folder with it.
        folder = plugin("events.kvPlugin", QJsonArray{QJsonObject{{"UUID", kFirst}}, QJsonObject{{"UUID", kSecond}},
                                                       QJsonObject{{"UUID", kMarker}}});
        client = std::make_unique<PluginClient>();
        QVERIFY(client->start(folder));
    }
    // Qt Test runs this before each data row too, so each row starts from a newly written profile
    // and plugin while the client stays the same one.
    void init()
    {
        makeProfile();
        plugin("events.kvPlugin", QJsonArray{QJsonObject{{"UUID", kFirst}}, QJsonObject{{"UUID", kSecond}},
                                             QJsonObject{{"UUID", kMarker}}});
        // What installing the keys sent.
        events();
    }
    void cleanupTestCase()
    {
        client.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        KVProfileManager::release();
    }

    // The payload column names the fields to compare, not the whole payload. A field missing from
    // a row is simply not checked, as with the settings in the keyUp row.
    void keyEvents_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QJsonObject>("payload");

        const QJsonObject settings{{"volume", 7}};
        QTest::newRow("willAppear") << "willAppear" << "Keypad"
                                    << QJsonObject{{"settings", settings}, {"state", 1}, {"isInMultiAction", false}};
        QTest::newRow("willDisappear") << "willDisappear" << "Keypad"
                                       << QJsonObject{{"settings", settings}, {"state", 1},
                                                      {"isInMultiAction", false}};
        QTest::newRow("keyDown on a knob") << "keyDown" << "Knob"
                                           << QJsonObject{{"controller", "Knob"}, {"settings", settings},
                                                          {"state", 1}, {"isInMultiAction", false}};
        QTest::newRow("keyUp") << "keyUp" << "Keypad"
                               << QJsonObject{{"controller", "Keypad"}, {"state", 1}, {"isInMultiAction", false}};
        // The state is the current one, the look that of state 0.
        QTest::newRow("titleParametersDidChange")
            << "titleParametersDidChange" << "Keypad"
            << QJsonObject{{"state", 1},
                           {"title", "Zero"},
                           {"titleParameters", QJsonObject{{"fontFamily", Utilities::getSoftwareDefaultFontFamily()},
                                                           {"fontSize", 11},
                                                           {"fontStyle", "Bold"},
                                                           {"fontUnderline", false},
                                                           {"showTitle", true},
                                                           {"titleAlignment", "top"},
                                                           {"titleColor", "#00ff00"}}}};
        // The empty object means no payload field is compared here; event name, action and context
        // still are.
        QTest::newRow("propertyInspectorDidAppear") << "propertyInspectorDidAppear" << "Keypad" << QJsonObject();
    }

    // Installs one two-state action, calls a single operation on the key and expects exactly one
    // event from it. The operation column serves twice, to look up the member function and as the
    // event name the plugin must see.
    void keyEvents()
    {
        QFETCH(QString, operation);
        QFETCH(QString, controller);
        QFETCH(QJsonObject, payload);

        Key key("Keyvane[Q48]", 7);
        key->setController(controller);
        ActionData data = action(kFirst,
                                 QJsonArray{QJsonObject{{"Title", "Zero"}, {"FontSize", 11}, {"FontStyle", "Bold"},
                                                        {"TitleAlignment", "top"}, {"TitleColor", "#00ff00"}},
                                            QJsonObject{{"Title", "One"}, {"FontSize", 30}}},
                                 QJsonObject{{"volume", 7}});
        // State 1 is current while state 0 carries the title "Zero", so the title row can tell
        // which of the two states each field was taken from.
        data.State = 1;
        key->setActionData(data);
        // Without this the events sent by the installation would be counted below and the size of
        // 1 would not hold.
        events();

        // An operation name missing from this map would give a null member pointer, and calling
        // through it is undefined, so a new data row needs its entry here.
        const QMap<QString, void (KVActionCanvasLabel::*)()> operations = {
            {"willAppear", &KVActionCanvasLabel::willAppear},
            {"willDisappear", &KVActionCanvasLabel::willDisappear},
            {"keyDown", &KVActionCanvasLabel::keyDown},
            {"keyUp", &KVActionCanvasLabel::keyUp},
            {"titleParametersDidChange", &KVActionCanvasLabel::titleParametersDidChange},
            {"propertyInspectorDidAppear", &KVActionCanvasLabel::propertyInspectorDidAppear}};
        (key.label.get()->*operations.value(operation))();
        const QList<QJsonObject> received = events();
        QCOMPARE(received.size(), 1);
        const QJsonObject event = received.first();
        QCOMPARE(event.value("event").toString(), operation);
        QCOMPARE(event.value("action").toString(), kFirst);
        QCOMPARE(event.value("context").toString(), QString(kActionID).remove('-'));
        const QJsonObject sent = event.value("payload").toObject();
        for (auto it = payload.begin(); it != payload.end(); ++it)
            QCOMPARE(sent.value(it.key()), it.value());
        // The coordinates depend on the key's location and are therefore read from the key and not
        // listed in the data rows.
        if (operation != "propertyInspectorDidAppear")
            QCOMPARE(sent.value("coordinates").toObject(),
                     (QJsonObject{{"column", key->getColumn()}, {"row", key->getRow()}}));
    }

    // The list column is the argument that picks steps by action UUID, and an empty list picks all
    // of them. With only the first action listed, steps 0 and 3 remain, and their ids
    // "11-22-33-44-55" and "66-77" become the contexts "1122334455" and "6677".
    void stepEvents_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("contexts");

        QTest::newRow("routine, one listed") << kRoutine << QStringList{kFirst} << QStringList{"1122334455", "6677"};
        QTest::newRow("routine, all") << kRoutine << QStringList() << QStringList{"1122334455", "", "6677"};
        // The key keeps the routine's steps but has a plain UUID. A list then yields nothing,
        // although two steps match it, while an empty list still reports the three steps.
        QTest::newRow("plain key, one listed") << kSecond << QStringList{kFirst} << QStringList();
        QTest::newRow("plain key, all") << kSecond << QStringList() << QStringList{"1122334455", "", "6677"};
    }

    // Runs three step operations one after another on the same key, reading the events after each
    // so that the batches do not mix. Order counts, since the contexts are compared as a list.
    void stepEvents()
    {
        QFETCH(QString, uuid);
        QFETCH(QStringList, list);
        QFETCH(QStringList, contexts);

        Key key("Keyvane[Q48]", 2);
        ActionData data = routine();
        data.UUID = uuid;
        key->setActionData(data);
        events();

        using Operation = void (KVActionCanvasLabel::*)(const QList<QString> &);
        const QList<QPair<QString, Operation>> operations = {
            {"willAppear", &KVActionCanvasLabel::willAppearMultiActionItems},
            {"willDisappear", &KVActionCanvasLabel::willDisappearMultiActionItems},
            {"titleParametersDidChange", &KVActionCanvasLabel::titleParametersDidChangeMultiActionItems}};
        for (const auto &operation : operations) {
            (key.label.get()->*operation.second)(list);
            const QList<QJsonObject> received = events();
            QStringList sentContexts;
            for (const QJsonObject &event : received) {
                QCOMPARE(event.value("event").toString(), operation.first);
                // The title event is not checked for this flag, while the two other operations
                // must report it as true.
                if (operation.first != "titleParametersDidChange")
                    QCOMPARE(event.value("payload").toObject().value("isInMultiAction").toBool(), true);
                // A step without an action id contributes an empty string, so it still takes its
                // place in the list.
                sentContexts << event.value("context").toString();
            }
            QCOMPARE(sentContexts, contexts);
        }
        // No step got an action id.
        QVERIFY(!key->getMultiActionItemData(1).contains("ActionID"));
    }

    // The step column is the position among the received events, not the index in the Actions
    // array: step 2 is the array entry 3, after the one with the empty UUID.
    void stepTitleLook_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QJsonObject>("expected");

        QTest::newRow("colour name, size text")
            << 0 << QJsonObject{{"titleColor", "#ff0000"}, {"fontSize", 12}, {"fontStyle", "Regular"}};
        // Text that is no colour falls back to white, and an empty size falls back to 8, the same
        // size an absent one gives in the next row.
        QTest::newRow("no colour, empty size")
            << 1 << QJsonObject{{"titleColor", "#ffffff"}, {"fontSize", 8}, {"titleAlignment", "bottom"}};
        QTest::newRow("absent size, style") << 2 << QJsonObject{{"fontSize", 8}, {"fontStyle", "Bold Italic"}};
    }

    void stepTitleLook()
    {
        QFETCH(int, step);
        QFETCH(QJsonObject, expected);
        Key key("Keyvane[Q48]", 2);
        key->setActionData(routine());
        events();
        // The empty list addresses all the steps, so three events come back in step order.
        key->titleParametersDidChangeMultiActionItems({});
        const QList<QJsonObject> received = events();
        QCOMPARE(received.size(), 3);
        const QJsonObject parameters =
            received.at(step).value("payload").toObject().value("titleParameters").toObject();
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(parameters.value(it.key()), it.value());
        // State and title are checked on the first step in each row, whichever step the row is
        // about.
        QCOMPARE(received.at(0).value("payload").toObject().value("state").toInt(), 1);
        QCOMPARE(received.at(0).value("payload").toObject().value("title").toString(), QString("One"));
    }

    void contextIsMadeOnceAndKept()
    {
        Key key("Keyvane[Q48]", 3);
        ActionData data = action(kFirst);
        data.ActionID.clear();
        key->setActionData(data);
        // The id is read from the stored profile before getContext is called, so installing the
        // action must already have made and saved it.
        const QString stored = storedAction(key->getActionData().coordinates).value("ActionID").toString();
        QCOMPARE(stored.split('-').size(), 5);
        const QString context = QString(stored).remove('-');
        QCOMPARE(key->getContext(), context);
        QCOMPARE(key->getContext(), context);
        key->willAppear();
        // Installing sent willAppear and the title look, then the call above.
        const QList<QJsonObject> received = events();
        QCOMPARE(received.size(), 3);
        for (const QJsonObject &event : received)
            QCOMPARE(event.value("context").toString(), context);
        // Neither the getContext calls nor willAppear may replace the id once it has been stored.
        QCOMPARE(storedAction(key->getActionData().coordinates).value("ActionID").toString(), stored);
    }

    // With notification on, the four willDisappear events stand for the key itself and its three
    // steps. When the plugin is back there are eight: a pair for the key, then three willAppear
    // and three title events for the steps.
    void pluginRemovedOrBack_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QStringList>("sent");

        QTest::newRow("removed, quiet") << true << false << QStringList();
        QTest::newRow("removed") << true << true
                                 << QStringList{"willDisappear", "willDisappear", "willDisappear", "willDisappear"};
        QTest::newRow("back") << false << true
                              << QStringList{"willAppear", "titleParametersDidChange", "willAppear", "willAppear",
                                             "willAppear", "titleParametersDidChange", "titleParametersDidChange",
                                             "titleParametersDidChange"};
    }

    void pluginRemovedOrBack()
    {
        QFETCH(bool, removed);
        QFETCH(bool, notify);
        QFETCH(QStringList, sent);
        Key key("Keyvane[Q48]", 4);
        ActionData data = routine();
        data.UUID = kFirst;
        key->setActionData(data);
        // The path is cleared so that a plugin coming back has to set it again; when it is removed
        // the path must stay empty.
        key->setPluginFilePath(QString());
        events();
        // The spies are made after the installation, so they count just the signals of the call
        // below. One picture and one preview update are expected in each row, the quiet one
        // included.
        QSignalSpy picture(key.label.get(), &KVActionCanvasLabel::sigSendImageData);
        QSignalSpy preview(key.label.get(), &KVActionCanvasLabel::tryToUpdateChoosingLabelPixmap);

        key->thePluginHaveBeenRemoved(removed, notify);

        QStringList names;
        for (const QJsonObject &event : events())
            names << event.value("event").toString();
        QCOMPARE(names, sent);
        QCOMPARE(picture.size(), 1);
        QCOMPARE(preview.size(), 1);
        QCOMPARE(key->getPluginFilePath(), removed ? QString() : folder);
    }

    // The action is installed while no plugin declares it, so the key starts with a permissive
    // title flag and no folder. Once the manifest exists, reporting the plugin as back must reread
    // the flags even with notification off.
    void pluginBackRefreshesManifestFlags()
    {
        const QString uuid = "com.example.events.flagged";
        Key key("Keyvane[Q48]", 6);
        key->setActionData(action(uuid));
        QVERIFY(key->userTitleEnabled());
        QVERIFY(key->getPluginFilePath().isEmpty());
        const QString flagged = plugin("flagged.kvPlugin",
                                       QJsonArray{QJsonObject{{"UUID", uuid},
                                                              {"UserTitleEnabled", false},
                                                              {"SupportedInMultiActions", false},
                                                              {"DisableCaching", true}}});
        key->thePluginHaveBeenRemoved(false, false);
        QCOMPARE(key->getPluginFilePath(), flagged);
        QVERIFY(!key->userTitleEnabled());
        QVERIFY(key->disableCaching());
        QVERIFY(!key->getActionData().SupportedInMultiActions);
        // The manifest does not name this flag, and it is expected to read as true.
        QVERIFY(key->getActionData().VisibleInActionsList);
    }

    // A message for the property inspector must not show up at the plugin. The message for the
    // plugin is passed without a context, yet it arrives with the key's own.
    void relaysNeedTheirTargets()
    {
        Key key("Keyvane[Q48]", 5);
        key->setActionData(action(kFirst));
        events();
        key->sendToPropertyInspector(R"({"event":"sendToPropertyInspector","payload":{}})");
        QVERIFY(events().isEmpty());
        key->sendToPlugin(R"({"event":"sendToPlugin","payload":{"a":1}})");
        const QList<QJsonObject> received = events();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().value("context").toString(), QString(kActionID).remove('-'));
    }

    void lampCommandsNeedAnOpenDevice()
    {
        VirtualDeviceRegistry::instance()->detachAll();
        VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, "KV0000000002");
        Key key("Keyvane[Q48]", 5);
        // Sent before the device is opened, so it must leave no record: of the three sends two are
        // expected.
        key->sendToDevice(QString("closed"));
        QVERIFY(key.device->openHidDevice(0x1200, 0x2005, "KV0000000002"));
        key->sendToDevice(QString("open"));
        key->sendToDevice(QList<unsigned char>{1, 2, 3});
        // The records may arrive after the sends return, so the comparison is retried until it
        // holds or times out.
        QTRY_COMPARE(keypad->records().size(), 2);
        for (const ImageStruct &record : keypad->records())
            QCOMPARE(record.type, int(KVDevice::LampControlCommand));
    }
};

KV_TEST_MAIN(TestKeyPlugin)
#include "tst_keyplugin.moc"
