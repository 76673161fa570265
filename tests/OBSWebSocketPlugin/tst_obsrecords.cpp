/*
 * Checks the value types that wrap OBS JSON, without a connection. Message texts are built by
 * reply or text, and readAll turns one text into a map of getter results, which serves the tests
 * for missing data and for type conversion. Edits and lookups on OBSScenes are written as small
 * text scripts: run applies them, and snapshot or render turns the items back into short strings
 * to compare. The remaining tests cover setters, whole-object contents and the independence of
 * copies.
 */
#include "KVTest.h"
#include "OBSWebSocketPlugin/OBSInput.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"
#include "OBSWebSocketPlugin/OBSOutputState.h"
#include "OBSWebSocketPlugin/OBSOutputStateChanged.h"
#include "OBSWebSocketPlugin/OBSOutputStatus.h"
#include "OBSWebSocketPlugin/OBSProfile.h"
#include "OBSWebSocketPlugin/OBSScenes.h"
#include "OBSWebSocketPlugin/OBSStats.h"
#include "OBSWebSocketPlugin/OBSTransition.h"
#include "OBSWebSocketPlugin/OBSVersion.h"
#include "OBSWebSocketPlugin/OBSVolumeInfo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace {

// Compact form gives the message as a single line, without indentation.
QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A request response message as the server sends it.
QString reply(const QString &requestType, const QJsonObject &responseData)
{
    // Request id and status are the same for every reply; tests vary only the type and the data.
    // The payload sits two levels down, in d and then responseData, which is the place the records
    // read from.
    return text({{"op", 7},
                 {"d", QJsonObject{{"requestType", requestType},
                                   {"requestId", "r-1"},
                                   {"requestStatus", QJsonObject{{"result", true}, {"code", 100}}},
                                   {"responseData", responseData}}}});
}

// Every getter of the records built from a message text, by "Record.getter".
QMap<QString, QVariant> readAll(const QString &message)
{
    // Every record type is built from the same text, whatever request it claims to answer. The map
    // keys are repeated as strings in the conversion rows, so a key changed here has to be changed
    // there as well.
    QMap<QString, QVariant> values;
    const OBSOutputStatus status(message);
    values["OBSOutputStatus.outputActive"] = status.outputActive();
    values["OBSOutputStatus.outputPaused"] = status.outputPaused();
    values["OBSOutputStatus.outputReconnecting"] = status.outputReconnecting();
    values["OBSOutputStatus.outputPath"] = status.outputPath();
    values["OBSOutputStatus.outputTimecode"] = status.outputTimecode();
    values["OBSOutputStatus.outputDuration"] = status.outputDuration();
    values["OBSOutputStatus.outputCongestion"] = status.outputCongestion();
    values["OBSOutputStatus.outputBytes"] = status.outputBytes();
    values["OBSOutputStatus.outputSkippedFrames"] = status.outputSkippedFrames();
    values["OBSOutputStatus.outputTotalFrames"] = status.outputTotalFrames();
    const OBSStats stats(message);
    values["OBSStats.activeFps"] = stats.activeFps();
    values["OBSStats.renderTotalFrames"] = stats.renderTotalFrames();
    values["OBSStats.renderSkippedFrames"] = stats.renderSkippedFrames();
    values["OBSStats.outputTotalFrames"] = stats.outputTotalFrames();
    values["OBSStats.outputSkippedFrames"] = stats.outputSkippedFrames();
    values["OBSStats.averageFrameRenderTime"] = stats.averageFrameRenderTime();
    values["OBSStats.cpuUsage"] = stats.cpuUsage();
    values["OBSStats.memoryUsage"] = stats.memoryUsage();
    values["OBSStats.availableDiskSpace"] = stats.availableDiskSpace();
    values["OBSStats.webSocketSessionIncomingMessages"] = stats.webSocketSessionIncomingMessages();
    values["OBSStats.webSocketSessionOutgoingMessages"] = stats.webSocketSessionOutgoingMessages();
    const OBSTransition transition(message);
    values["OBSTransition.currentSceneTransitionName"] = transition.currentSceneTransitionName();
    values["OBSTransition.currentSceneTransitionKind"] = transition.currentSceneTransitionKind();
    // Lists of objects are represented by their length, cast to int so that the variant has the
    // same type as the plain numbers in the expected column.
    values["OBSTransition.transitions"] = int(transition.transitions().size());
    const OBSVersion version(message);
    values["OBSVersion.obsVersion"] = version.obsVersion();
    values["OBSVersion.pluginVersion"] = version.pluginVersion();
    values["OBSVersion.rpcVersion"] = version.rpcVersion();
    values["OBSVersion.availableRequests"] = version.availableRequests();
    values["OBSVersion.supportedImageFormats"] = version.supportedImageFormats();
    values["OBSVersion.platform"] = version.platform();
    values["OBSVersion.platformDescription"] = version.platformDescription();
    const OBSProfile profile(message);
    values["OBSProfile.currentProfileName"] = profile.currentProfileName();
    values["OBSProfile.profiles"] = profile.profiles();
    const OBSVolumeInfo volume(message);
    values["OBSVolumeInfo.inputVolumeMul"] = volume.inputVolumeMul();
    values["OBSVolumeInfo.inputVolumeDb"] = volume.inputVolumeDb();
    const OBSOutputStateChanged changed(message);
    values["OBSOutputStateChanged.outputActive"] = changed.outputActive();
    values["OBSOutputStateChanged.outputState"] = changed.outputState();
    values["OBSOutputStateChanged.outputPath"] = changed.outputPath();
    const OBSScenes scenes(message);
    values["OBSScenes.currentProgramSceneName"] = scenes.currentProgramSceneName();
    values["OBSScenes.currentPreviewSceneName"] = scenes.currentPreviewSceneName();
    values["OBSScenes.scenes"] = int(scenes.scenes().size());
    return values;
}

// The value every getter of that name returns for an empty record.
QVariant emptyValue(const QVariant &value)
{
    // A variant made from a type alone holds that type's default: 0, false, an empty text or an
    // empty list. Taking the type from the value spares a table of defaults for the getters.
    return QVariant(value.metaType());
}

// A small script of edits on an OBSScenes:
//   + scene source [id=N] [group=G] [on]   insertSceneItem
//   -scene scene                           removeSceneName
//   -item scene name                       removeSceneItem
//   scene old new                          updateSceneName
//   input old new                          updateInputName
void run(OBSScenes &scenes, const QStringList &script)
{
    for (const QString &line : script) {
        // Words are split at spaces, so a scene or source name in a script cannot contain one.
        // Repeated spaces do no harm.
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        const QString op = words.value(0);
        if (op == "+") {
            // Starts from an item without keys and sets only what the line mentions. An item
            // without id= therefore has no sceneItemId key at all, which render shows differently
            // from an id of 0.
            OBSSceneItem item;
            item.setSourceName(words.value(2));
            // Options may come in any order after the source name. Besides those listed above,
            // isgroup marks the item as a group.
            for (const QString &word : words.mid(3)) {
                if (word.startsWith("id="))
                    item.setSceneItemId(word.mid(3).toInt());
                else if (word.startsWith("group="))
                    item.setGroupName(word.mid(6));
                else if (word == "on")
                    item.setSceneItemEnabled(true);
                else if (word == "isgroup")
                    item.setIsGroup(true);
            }
            // The item itself is not given a scene name here. The scene that render prints later
            // was put there by insertSceneItem.
            scenes.insertSceneItem(words.value(1), item);
        } else if (op == "-scene") {
            scenes.removeSceneName(words.value(1));
        } else if (op == "-item") {
            scenes.removeSceneItem(words.value(1), words.value(2));
        } else if (op == "scene") {
            scenes.updateSceneName(words.value(1), words.value(2));
        } else if (op == "input") {
            scenes.updateInputName(words.value(1), words.value(2));
        } else {
            // An unknown or empty line ends the program, so a mistyped script cannot pass as one
            // that changed nothing.
            qFatal("unknown script line %s", qPrintable(line));
        }
    }
}

// "scene/source#id@group+" (the group and the + for enabled only when set);
// "-" for an empty item.
QString render(const OBSSceneItem &item)
{
    // Lookups that find nothing return an item without data. The dash keeps that case apart from
    // an item whose fields happen to be empty.
    if (item.getSceneItemData().isEmpty())
        return "-";
    QString out = QString("%1/%2").arg(item.sceneName(), item.sourceName());
    // Tests for the key and not the value, because the getter returns 0 for a missing id as well:
    // B without an id is S1/B, with id 0 it would be S1/B#0.
    if (item.getSceneItemData().contains("sceneItemId"))
        out += QString("#%1").arg(item.sceneItemId());
    if (!item.groupName().isEmpty())
        out += "@" + item.groupName();
    if (item.sceneItemEnabled())
        out += "+";
    return out;
}

// Keeps the order of the list, on which the expected columns rely.
QStringList render(const QList<OBSSceneItem> &items)
{
    QStringList out;
    for (const OBSSceneItem &item : items)
        out << render(item);
    return out;
}

// Every held item, those of no group first (in list order), then those of
// the groups named in the scripts, group by group.
QStringList snapshot(const OBSScenes &scenes)
{
    QStringList out;
    // The empty name selects the items of no group. Items in a group not named here are left out,
    // so a script that uses a new group name needs it added here or in scenesEdits.
    for (const QString &group : {QString(), QString("G"), QString("H"), QString("Cam")})
        out += render(scenes.groupSceneItemList(group));
    return out;
}

} // namespace

// QtTest pairs each function ending in _data with the test of the same name and runs that test
// once per row.
class TestOBSRecords : public QObject
{
    Q_OBJECT

private slots:
    void messageData_data();
    void messageData();
    void emptyRecords_data();
    void emptyRecords();
    void getterConversion_data();
    void getterConversion();
    void stringListsAndTransitions();
    void inputSetters();
    void outputStatusSetters();
    void sceneItemFields();
    void scenesEdits_data();
    void scenesEdits();
    void scenesLookups_data();
    void scenesLookups();
    void scenesObjectAndCopies();
};

void TestOBSRecords::messageData_data()
{
    // The columns are the text, then what is expected under d, then what is expected under
    // d.responseData.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QJsonObject>("d");
    QTest::addColumn<QJsonObject>("responseData");

    const QJsonObject data{{"a", 1}};
    QTest::newRow("reply") << reply("GetVersion", data) << getMessageData(reply("GetVersion", data)) << data;
    QTest::newRow("empty") << QString() << QJsonObject() << QJsonObject();
    // Text cut off in the middle does not parse, and both readers must return an empty object.
    QTest::newRow("not json") << QString("{\"op\":7,\"d\":") << QJsonObject() << QJsonObject();
    // Valid JSON whose top level is an array. The d inside its first element must not be found.
    QTest::newRow("array") << QString("[{\"d\":{}}]") << QJsonObject() << QJsonObject();
    QTest::newRow("d not object") << QString("{\"op\":7,\"d\":[1]}") << QJsonObject() << QJsonObject();
    // An event has a d but no responseData, so the two readers give different results: the event
    // type on one side, an empty object on the other.
    QTest::newRow("no responseData") << QString("{\"op\":5,\"d\":{\"eventType\":\"X\"}}")
                                     << QJsonObject{{"eventType", "X"}} << QJsonObject();
    QTest::newRow("responseData not object")
        << QString("{\"d\":{\"responseData\":\"x\"}}") << QJsonObject{{"responseData", "x"}} << QJsonObject();
    // Characters outside ASCII have to survive the way from text to JSON and back unchanged.
    QTest::newRow("non-ascii") << QString::fromUtf8("{\"d\":{\"responseData\":{\"n\":\"Szene ü 場面\"}}}")
                               << QJsonObject{{"responseData", QJsonObject{{"n", QString::fromUtf8("Szene ü 場面")}}}}
                               << QJsonObject{{"n", QString::fromUtf8("Szene ü 場面")}};
}

void TestOBSRecords::messageData()
{
    QFETCH(QString, message);
    QFETCH(QJsonObject, d);
    QFETCH(QJsonObject, responseData);
    // Both functions take the complete message text; the second goes one level deeper than the
    // first.
    QCOMPARE(getMessageData(message), d);
    QCOMPARE(getResponseData(message), responseData);
}

void TestOBSRecords::emptyRecords_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("empty text") << QString();
    QTest::newRow("not json") << QString("OBS");
    // The version sits under requestData here. Reading it would mean that a record accepts a
    // request as if it were a reply.
    QTest::newRow("request") << text({{"op", 6},
                                      {"d", QJsonObject{{"requestType", "GetVersion"},
                                                        {"requestId", "x"},
                                                        {"requestData", QJsonObject{{"obsVersion", "30"}}}}}});
    QTest::newRow("reply without data") << text({{"op", 7}, {"d", QJsonObject{{"requestType", "GetStats"}}}});
    // The data is outside d, so outputActive must read false although the text says true.
    QTest::newRow("data at top level") << text({{"responseData", QJsonObject{{"outputActive", true}}}});
}

// Records of texts that carry no response data read every getter as the
// default of its type.
void TestOBSRecords::emptyRecords()
{
    QFETCH(QString, message);
    const QMap<QString, QVariant> values = readAll(message);
    // The comparison stops at the first getter with a value other than its default, and the key
    // names it in the failure output.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QVERIFY2(it.value() == emptyValue(it.value()), qPrintable(it.key()));
    }
}

void TestOBSRecords::getterConversion_data()
{
    QTest::addColumn<QJsonObject>("responseData");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QVariant>("expected");

    // Converts the getter name to the column's type, since QTest checks the type of each value
    // streamed into a row.
    auto row = [](const char *name, const QJsonObject &data, const char *getter, const QVariant &expected) {
        QTest::newRow(name) << data << QString(getter) << expected;
    };
    row("int", {{"outputBytes", 2147483647}}, "OBSOutputStatus.outputBytes", 2147483647);
    // The lowest int is written as -2147483647 minus 1 because 2147483648 alone does not fit an
    // int. Together with the row above it marks the exact range that is accepted.
    row("int negative limit", {{"outputBytes", -2147483647.0 - 1}}, "OBSOutputStatus.outputBytes", -2147483647 - 1);
    // A number outside the range reads as 0. It is neither clamped to 2147483647 nor wrapped,
    // which would give -1294967296.
    row("int above 32 bits", {{"outputBytes", 3000000000.0}}, "OBSOutputStatus.outputBytes", 0);
    row("int from 64-bit integer", {{"outputBytes", qint64(4294967296)}}, "OBSOutputStatus.outputBytes", 0);
    // A fraction is rejected and not cut off: 12.5 gives 0, while 12.0 in the next row counts as a
    // whole number and gives 12.
    row("int fraction", {{"outputDuration", 12.5}}, "OBSOutputStatus.outputDuration", 0);
    row("int whole double", {{"outputDuration", 12.0}}, "OBSOutputStatus.outputDuration", 12);
    // There is no conversion between JSON types: the text 12 is not parsed as a number. The rows
    // for bool and text below hold the same rule for the other getters.
    row("int from text", {{"outputDuration", "12"}}, "OBSOutputStatus.outputDuration", 0);
    row("int from bool", {{"renderTotalFrames", true}}, "OBSStats.renderTotalFrames", 0);
    // The one widening that is accepted: JSON has a single number type, so 1 reads as 1.0 through
    // a double getter.
    row("double from integer", {{"outputCongestion", 1}}, "OBSOutputStatus.outputCongestion", 1.0);
    row("double", {{"cpuUsage", 0.25}}, "OBSStats.cpuUsage", 0.25);
    row("double from text", {{"cpuUsage", "0.25"}}, "OBSStats.cpuUsage", 0.0);
    row("bool", {{"outputActive", true}}, "OBSOutputStatus.outputActive", true);
    row("bool from text", {{"outputActive", "true"}}, "OBSOutputStatus.outputActive", false);
    row("bool from number", {{"outputPaused", 1}}, "OBSOutputStatus.outputPaused", false);
    row("text", {{"outputPath", "/rec/a.mkv"}}, "OBSOutputStatus.outputPath", QString("/rec/a.mkv"));
    row("text from number", {{"outputTimecode", 5}}, "OBSOutputStatus.outputTimecode", QString());
    row("rpc version as double", {{"rpcVersion", 1}}, "OBSVersion.rpcVersion", 1.0);
    // The getter's name and the JSON key differ. pluginVersion returns the value of
    // obsWebSocketVersion, and the decoy value x under its own name must be ignored.
    row("plugin version key", {{"obsWebSocketVersion", "5.4.2"}, {"pluginVersion", "x"}}, "OBSVersion.pluginVersion",
        QString("5.4.2"));
    row("volume mul", {{"inputVolumeMul", 0.5}, {"inputVolumeDb", -6.0}}, "OBSVolumeInfo.inputVolumeMul", 0.5);
    row("volume db", {{"inputVolumeMul", 0.5}, {"inputVolumeDb", -6.0}}, "OBSVolumeInfo.inputVolumeDb", -6.0);
    row("output state", {{"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}}, "OBSOutputStateChanged.outputState",
        QString("OBS_WEBSOCKET_OUTPUT_STARTED"));
    // An object in place of the array counts as no scenes, even though it looks like a single
    // scene.
    row("scenes not array", {{"scenes", QJsonObject{{"sceneName", "A"}}}}, "OBSScenes.scenes", 0);
    // The element 1 is not an object but still counts; the array is handed on without filtering.
    row("scenes", {{"scenes", QJsonArray{QJsonObject{{"sceneName", "A"}}, 1}}}, "OBSScenes.scenes", 2);
    row("program scene", {{"currentProgramSceneName", "Main"}}, "OBSScenes.currentProgramSceneName",
        QString("Main"));
}

void TestOBSRecords::getterConversion()
{
    QFETCH(QJsonObject, responseData);
    QFETCH(QString, getter);
    QFETCH(QVariant, expected);
    // The request type is made up, since the records look only at the response data.
    const QMap<QString, QVariant> values = readAll(reply("Any", responseData));
    // A name missing from the map would give an invalid variant. Checking first reports the wrong
    // getter name instead of a puzzling difference in values.
    QVERIFY2(values.contains(getter), qPrintable(getter));
    QCOMPARE(values.value(getter), expected);
    // The other getters of the same record stay at their defaults.
    const QString record = getter.section('.', 0, 0) + ".";
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Getters whose key is in the reply are skipped, such as inputVolumeDb in the row that
        // tests inputVolumeMul. Other records are left out because some keys, outputActive for
        // one, are read by two of them. The dot at the end of record stops a longer record name
        // with the same beginning from matching.
        if (it.key().startsWith(record) && it.key() != getter && !responseData.contains(it.key().section('.', 1)))
            QVERIFY2(it.value() == emptyValue(it.value()), qPrintable(it.key()));
    }
}

void TestOBSRecords::stringListsAndTransitions()
{
    const QString version = reply("GetVersion",
                                  {{"availableRequests", QJsonArray{"GetVersion", 5, "GetStats"}},
                                   {"supportedImageFormats", "png"},
                                   {"rpcVersion", 1}});
    // An element that is not text becomes an empty string and keeps its position, so the list has
    // three entries and not two.
    QCOMPARE(OBSVersion(version).availableRequests(), QStringList({"GetVersion", "", "GetStats"}));
    // A single text in place of an array gives an empty list, not a list of one.
    QCOMPARE(OBSVersion(version).supportedImageFormats(), QStringList());
    QCOMPARE(OBSProfile(reply("GetProfileList", {{"profiles", QJsonArray{"Untitled", QJsonValue(), "Show"}}}))
                 .profiles(),
             QStringList({"Untitled", "", "Show"}));

    // Leaves out duration and settings on purpose, so the checks below cover how a missing number
    // and a missing object are read.
    const QJsonObject fade{{"transitionName", "Fade"},
                           {"transitionKind", "fade_transition"},
                           {"transitionFixed", false},
                           {"transitionConfigurable", true}};
    const OBSTransition transition(reply("GetSceneTransitionList",
                                         {{"currentSceneTransitionName", "Fade"},
                                          {"currentSceneTransitionKind", "fade_transition"},
                                          {"transitions",
                                           QJsonArray{fade, "Cut", QJsonObject{{"transitionFixed", true}}}}}));
    QCOMPARE(transition.currentSceneTransitionName(), QString("Fade"));
    const QList<OBSTransitionSettings> list = transition.transitions();
    // QCOMPARE leaves the function on a mismatch, so the indexes below are reached only if there
    // are three elements. The plain text Cut is one of them and reads as a transition with default
    // values.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].transitionName(), QString("Fade"));
    QCOMPARE(list[0].transitionKind(), QString("fade_transition"));
    QCOMPARE(list[0].transitionConfigurable(), true);
    QCOMPARE(list[0].transitionDuration(), 0);
    QCOMPARE(list[0].transitionSettings(), QJsonObject());
    QCOMPARE(list[1].transitionName(), QString());
    QCOMPARE(list[1].transitionFixed(), false);
    QCOMPARE(list[2].transitionFixed(), true);

    // Built from an object directly instead of through a reply, for the fields that the list above
    // lacked.
    const OBSTransitionSettings current(
        {{"transitionName", "Swipe"},
         {"transitionDuration", 300},
         {"transitionSettings", QJsonObject{{"dir", "left"}}}});
    QCOMPARE(current.transitionDuration(), 300);
    QCOMPARE(current.transitionSettings(), QJsonObject({{"dir", "left"}}));
    QCOMPARE(OBSTransitionSettings().transitionName(), QString());
    // Only shows that the type can be created without arguments; no value is read from it.
    OBSOutputState state;
    Q_UNUSED(state);
}

void TestOBSRecords::inputSetters()
{
    const QJsonObject element{{"inputName", "Mic/Aux"}, {"inputKind", "coreaudio_input_capture"},
                              {"unversionedInputKind", "coreaudio_input_capture"}};
    // The key inputMuted is absent from the element, so the getter starts at false.
    OBSInput input(element);
    QCOMPARE(input.inputName(), QString("Mic/Aux"));
    QCOMPARE(input.inputMuted(), false);
    input.setInputMuted(true);
    // The setter adds its key to the object and leaves the three existing ones as they were, which
    // comparing the whole object confirms.
    QJsonObject expected = element;
    expected.insert("inputMuted", true);
    QCOMPARE(input.getInputData(), expected);
    QCOMPARE(input.inputMuted(), true);

    input.setInputName("Mic");
    input.setInputKind("k");
    input.setUnversionedInputKind("u");
    input.setInputSettings({{"device", "x"}});
    input.setDefaultInputSettings({{"device", "default"}});
    input.setInputMuted(false);
    // Compares the complete object, so a setter that wrote to a wrong or an additional key would
    // be caught. Setting muted back to false stores the value; it does not remove the key.
    QCOMPARE(input.getInputData(), QJsonObject({{"inputName", "Mic"},
                                                {"inputKind", "k"},
                                                {"unversionedInputKind", "u"},
                                                {"inputSettings", QJsonObject{{"device", "x"}}},
                                                {"defaultInputSettings", QJsonObject{{"device", "default"}}},
                                                {"inputMuted", false}}));

    // Copies are independent values.
    OBSInput copy = input;
    copy.setInputName("Other");
    QCOMPARE(input.inputName(), QString("Mic"));
    // Replaces the whole object, so every field of input is gone, while the copy keeps the name it
    // was given.
    input.setInputData({});
    QCOMPARE(input.getInputData(), QJsonObject());
    QCOMPARE(copy.inputName(), QString("Other"));
}

void TestOBSRecords::outputStatusSetters()
{
    // Starts from parsed data so that the setters are seen both to overwrite fields (outputActive,
    // outputBytes) and to add those the reply lacked.
    OBSOutputStatus status(reply("GetRecordStatus", {{"outputActive", true}, {"outputBytes", 10}}));
    QCOMPARE(status.outputActive(), true);
    status.setOutputPaused(true);
    status.setOutputReconnecting(true);
    status.setOutputPath("/p");
    status.setOutputTimecode("00:00:01.000");
    status.setOutputDuration(1000);
    status.setOutputCongestion(0.5);
    status.setOutputBytes(20);
    status.setOutputSkippedFrames(1);
    status.setOutputTotalFrames(60);
    status.setOutputActive(false);
    QCOMPARE(status.outputActive(), false);
    QCOMPARE(status.outputPaused(), true);
    QCOMPARE(status.outputReconnecting(), true);
    QCOMPARE(status.outputPath(), QString("/p"));
    QCOMPARE(status.outputTimecode(), QString("00:00:01.000"));
    QCOMPARE(status.outputDuration(), 1000);
    QCOMPARE(status.outputCongestion(), 0.5);
    QCOMPARE(status.outputBytes(), 20);
    QCOMPARE(status.outputSkippedFrames(), 1);
    QCOMPARE(status.outputTotalFrames(), 60);
    // An empty object resets the record: the fields that were set one by one read as defaults
    // again, including those that came from the reply.
    status.setOutputStatus({});
    QCOMPARE(status.outputActive(), false);
    QCOMPARE(status.outputBytes(), 0);
    QCOMPARE(status.outputPath(), QString());
}

void TestOBSRecords::sceneItemFields()
{
    const QJsonObject transform{{"positionX", 10.5}, {"rotation", 90}};
    // isGroup is JSON null here, and the getter has to read it as false.
    const QJsonObject data{{"sceneItemId", 7},       {"sceneItemIndex", 2},          {"sourceName", "Cam"},
                           {"sourceType", "OBS_SOURCE_TYPE_INPUT"}, {"inputKind", "av_capture_input"},
                           {"isGroup", QJsonValue()}, {"sceneItemEnabled", true},  {"sceneItemLocked", false},
                           {"sceneItemBlendMode", "OBS_BLEND_NORMAL"}, {"sceneItemTransform", transform}};
    OBSSceneItem item(data);
    QCOMPARE(item.sceneItemId(), 7);
    QCOMPARE(item.sceneItemIndex(), 2);
    QCOMPARE(item.sourceName(), QString("Cam"));
    QCOMPARE(item.sourceType(), QString("OBS_SOURCE_TYPE_INPUT"));
    QCOMPARE(item.inputKind(), QString("av_capture_input"));
    QCOMPARE(item.isGroup(), false);
    QCOMPARE(item.sceneItemEnabled(), true);
    QCOMPARE(item.sceneItemLocked(), false);
    QCOMPARE(item.sceneItemBlendMode(), QString("OBS_BLEND_NORMAL"));
    QCOMPARE(item.sceneItemTransform().getSceneItemTransformData(), transform);
    // Scene and group name are not among the item's fields in this data. They read as empty until
    // the setters further down store them.
    QCOMPARE(item.sceneName(), QString());
    QCOMPARE(item.groupName(), QString());

    // The setter stores the transform's JSON object under the item's key and replaces the former
    // one completely; position and rotation do not remain.
    item.setSceneItemTransform(OBSSceneItemTransformInfo({{"scaleX", 2}}));
    QCOMPARE(item.getSceneItemData().value("sceneItemTransform").toObject(), QJsonObject({{"scaleX", 2}}));
    // A text where an object is expected reads as an empty transform. The raw value is kept, as
    // the full comparison below shows with flat still in place.
    item.setSceneItemData({{"sceneItemTransform", "flat"}});
    QCOMPARE(item.sceneItemTransform().getSceneItemTransformData(), QJsonObject());
    item.setSceneItemIndex(3);
    item.setSourceType("t");
    item.setInputKind("k");
    item.setIsGroup(true);
    item.setSceneItemLocked(true);
    item.setSceneItemBlendMode("OBS_BLEND_ADDITIVE");
    item.setSceneName("S");
    item.setGroupName("G");
    QCOMPARE(item.getSceneItemData(), QJsonObject({{"sceneItemTransform", "flat"},
                                                   {"sceneItemIndex", 3},
                                                   {"sourceType", "t"},
                                                   {"inputKind", "k"},
                                                   {"isGroup", true},
                                                   {"sceneItemLocked", true},
                                                   {"sceneItemBlendMode", "OBS_BLEND_ADDITIVE"},
                                                   {"sceneName", "S"},
                                                   {"groupName", "G"}}));
    // The transform type also works without an item, created empty and filled through its setter.
    OBSSceneItemTransformInfo info;
    info.setSceneItemTransformData(transform);
    QCOMPARE(info.getSceneItemTransformData(), transform);
}

void TestOBSRecords::scenesEdits_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("insert into empty") << QStringList{"+ S1 A id=1"} << QStringList{"S1/A#1"};
    // Scene and source together identify an item. The second A takes over the first one's position
    // ahead of B, with id 9 in place of 1.
    QTest::newRow("insert replaces in place")
        << QStringList{"+ S1 A id=1", "+ S1 B id=2", "+ S1 A id=9 on"} << QStringList{"S1/A#9+", "S1/B#2"};
    // Nothing is merged: the new item has neither id nor enabled flag, so both disappear with the
    // old one.
    QTest::newRow("replacement keeps no old keys")
        << QStringList{"+ S1 A id=1 on", "+ S1 A"} << QStringList{"S1/A"};
    QTest::newRow("same source in two scenes") << QStringList{"+ S1 A id=1", "+ S2 A id=1"}
                                               << QStringList{"S1/A#1", "S2/A#1"};
    // There is one list for all scenes, and a new item goes to its very end, not next to the
    // others of its scene.
    QTest::newRow("append at the end of the whole list")
        << QStringList{"+ S1 A", "+ S2 B", "+ S1 C"} << QStringList{"S1/A", "S2/B", "S1/C"};
    // The group is not part of the identity. The same pair arriving as a group child replaces the
    // plain item and does not stand beside it.
    QTest::newRow("group child replaces item of the same source")
        << QStringList{"+ S1 A id=1", "+ S1 A id=5 group=G"} << QStringList{"S1/A#5@G"};
    // Three matches in a row at the start: removal must not skip the neighbour of an item it has
    // just taken out.
    QTest::newRow("remove scene at the head")
        << QStringList{"+ S1 A", "+ S1 B", "+ S1 C", "+ S2 D", "-scene S1"} << QStringList{"S2/D"};
    // The matches are scattered, and the items that stay keep their order.
    QTest::newRow("remove scene between others")
        << QStringList{"+ S2 X", "+ S1 A", "+ S1 B", "+ S2 Y", "+ S1 C", "-scene S1"}
        << QStringList{"S2/X", "S2/Y"};
    // Names are compared with case, so s1 does not remove S1.
    QTest::newRow("remove unknown scene") << QStringList{"+ S1 A", "-scene s1"} << QStringList{"S1/A"};
    QTest::newRow("remove item by source")
        << QStringList{"+ S1 A", "+ S1 B", "+ S2 A", "-item S1 A"} << QStringList{"S1/B", "S2/A"};
    // Removing the item G from S1 also removes C1 and C2, which name G as their group there. C3
    // belongs to a group of the same name in S2 and stays.
    QTest::newRow("remove group with its children in that scene only")
        << QStringList{"+ S1 G isgroup", "+ S1 C1 group=G", "+ S1 X", "+ S1 C2 group=G", "+ S2 C3 group=G",
                       "-item S1 G"}
        << QStringList{"S1/X", "S2/C3@G"};
    // S1 occurs as scene, as source and as group. Scene and source names change, but C, whose own
    // scene was renamed, keeps the group name S1. It comes last because its group is read after
    // the snapshot.
    QTest::newRow("rename scene: pairs, sources and groups in one pass")
        << QStringList{"+ S1 A", "+ Main S1", "+ S1 G isgroup", "+ S1 C group=S1", "+ Other S1", "scene S1 Stage"}
        << QStringList{"Stage/A", "Main/Stage", "Stage/G", "Other/Stage", "Stage/C@S1"};
    // Here the old name is not the child's scene, so its group name does change. The group's own
    // item is renamed through its source name.
    QTest::newRow("rename group")
        << QStringList{"+ S1 G isgroup", "+ S1 C group=G", "scene G H"} << QStringList{"S1/H", "S1/C@H"};
    // Only source names count, in whichever scene they occur. The group called Mic is left alone,
    // and its child appears last through the additional group query in scenesEdits.
    QTest::newRow("rename input everywhere, groups untouched")
        << QStringList{"+ S1 Mic", "+ S2 Mic", "+ S2 C group=Mic", "+ S1 Cam", "input Mic Voice"}
        << QStringList{"S1/Voice", "S2/Voice", "S1/Cam", "S2/C@Mic"};
    QTest::newRow("rename input does not touch scene names")
        << QStringList{"+ Cam X", "input Cam Camera"} << QStringList{"Cam/X"};
}

void TestOBSRecords::scenesEdits()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    OBSScenes scenes;
    run(scenes, script);
    QStringList all = snapshot(scenes);
    // Groups named in the scripts that the snapshot does not walk.
    for (const QString &group : {QString("S1"), QString("Mic")})
        all += render(scenes.groupSceneItemList(group));
    QCOMPARE(all, expected);
    // Each item is held under the scene it names.
    for (const QString &entry : std::as_const(all)) {
        // The scene is the part before the slash in the rendered text. Looking the item up by it
        // catches a rename that altered the name in the item but not the key it is held under.
        const QString scene = entry.section('/', 0, 0);
        QVERIFY2(render(scenes.sceneItemList(scene)).contains(entry), qPrintable(entry));
    }
}

void TestOBSRecords::scenesLookups_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QStringList>("expected");

    // The script sets up the awkward cases: A and E share id 1 within S1, C and D share id 3
    // across scenes, and B has no id.
    const QStringList scenes{"+ S1 A id=1", "+ S1 G id=2 isgroup", "+ S1 C id=3 group=G", "+ S2 A id=4",
                             "+ S1 B", "+ S2 D id=3 group=G", "+ S1 E id=1"};
    QTest::newRow("by source") << scenes << "source S1 A" << QStringList{"S1/A#1"};
    // A group child is found through its scene, with no need to name the group.
    QTest::newRow("by source, group child") << scenes << "source S1 C" << QStringList{"S1/C#3@G"};
    QTest::newRow("by source, other scene") << scenes << "source S2 A" << QStringList{"S2/A#4"};
    QTest::newRow("by source, unknown scene") << scenes << "source S3 A" << QStringList{"-"};
    QTest::newRow("by source, case differs") << scenes << "source S1 a" << QStringList{"-"};
    // E has the same id but was inserted later, so A is returned.
    QTest::newRow("by id, first match") << scenes << "id S1 1" << QStringList{"S1/A#1"};
    // A missing id reads as 0, so asking for 0 finds B. A caller cannot use 0 to mean that there
    // is no item.
    QTest::newRow("by id 0 finds item without id") << scenes << "id S1 0" << QStringList{"S1/B"};
    // Id 2 exists, but in S1; the lookup stays within the scene asked for.
    QTest::newRow("by id, none") << scenes << "id S2 2" << QStringList{"-"};
    QTest::newRow("scene list with group children") << scenes << "scene S1"
                                                    << QStringList{"S1/A#1", "S1/G#2", "S1/C#3@G", "S1/B", "S1/E#1"};
    QTest::newRow("scene list, unknown") << scenes << "scene X" << QStringList{};
    QTest::newRow("group list over scenes") << scenes << "group G" << QStringList{"S1/C#3@G", "S2/D#3@G"};
    // A in S2 has id 4 too, but it is in no group, so only F matches both conditions.
    QTest::newRow("group list with id") << QStringList(scenes) + QStringList{"+ S1 F id=4 group=G"} << "group G 4"
                                        << QStringList{"S1/F#4@G"};
    // The lookup has no second word, which becomes an empty group name. That selects the items
    // outside any group, from both scenes and in insertion order.
    QTest::newRow("empty group name lists items of no group")
        << scenes << "group" << QStringList{"S1/A#1", "S1/G#2", "S2/A#4", "S1/B", "S1/E#1"};
}

void TestOBSRecords::scenesLookups()
{
    QFETCH(QStringList, script);
    QFETCH(QString, lookup);
    QFETCH(QStringList, expected);
    OBSScenes scenes;
    run(scenes, script);
    // The first word picks the method and the others are its arguments. Three words in the last
    // two branches mean a group with an id, fewer mean the group alone.
    const QStringList words = lookup.split(' ');
    QStringList result;
    if (words[0] == "source")
        result << render(scenes.sceneItem(words[1], words[2]));
    else if (words[0] == "id")
        result << render(scenes.sceneItem(words[1], words[2].toInt()));
    else if (words[0] == "scene")
        result = render(scenes.sceneItemList(words[1]));
    else if (words.size() == 3)
        result = render(scenes.groupSceneItemList(words[1], words[2].toInt()));
    else
        result = render(scenes.groupSceneItemList(words.value(1)));
    QCOMPARE(result, expected);
    // A dash is expected only in source and id rows, so a third word is present here. The empty
    // item's getters must still be usable and give defaults.
    if (expected == QStringList{"-"}) {
        const OBSSceneItem none = words[0] == "source" ? scenes.sceneItem(words[1], words[2])
                                                       : scenes.sceneItem(words[1], words[2].toInt());
        QCOMPARE(none.sourceName(), QString());
        QCOMPARE(none.isGroup(), false);
        QCOMPARE(none.sceneItemId(), 0);
    }
}

void TestOBSRecords::scenesObjectAndCopies()
{
    // The scene list runs B, then A, so the later comparisons also show that the order of the
    // reply is kept.
    const QJsonArray list{QJsonObject{{"sceneIndex", 0}, {"sceneName", "B"}},
                          QJsonObject{{"sceneIndex", 1}, {"sceneName", "A"}}};
    const QString message = reply("GetSceneList", {{"currentProgramSceneName", "A"},
                                                   {"currentPreviewSceneName", "B"},
                                                   {"scenes", list}});
    OBSScenes scenes(message);
    QCOMPARE(scenes.currentProgramSceneName(), QString("A"));
    QCOMPARE(scenes.currentPreviewSceneName(), QString("B"));
    QCOMPARE(scenes.scenes(), list);
    // Items are added on top of the parsed reply. The object from OBS and the item list are two
    // separate parts of OBSScenes, which the steps below change one at a time.
    run(scenes, {"+ A Cam", "+ B Mic"});

    // The object changes alone.
    scenes.setScenesData({{"currentProgramSceneName", "B"}});
    QCOMPARE(scenes.currentProgramSceneName(), QString("B"));
    // The new object has no scenes key, so the list is empty, while the items inserted before are
    // still there.
    QCOMPARE(scenes.scenes(), QJsonArray());
    QCOMPARE(render(scenes.sceneItemList("A")), QStringList{"A/Cam"});
    scenes.setCurrentPreviewSceneName("A");
    scenes.setScenes({QJsonObject{{"sceneName", "A"}}});
    scenes.setCurrentProgramSceneName("A");
    // Comparing the whole object shows that the three setters wrote to it and left no other keys
    // behind.
    QCOMPARE(scenes.getScenesData(), QJsonObject({{"currentProgramSceneName", "A"},
                                                  {"currentPreviewSceneName", "A"},
                                                  {"scenes", QJsonArray{QJsonObject{{"sceneName", "A"}}}}}));

    // Copies carry object and items together and part afterwards.
    OBSScenes copy = scenes;
    QCOMPARE(render(copy.sceneItemList("B")), QStringList{"B/Mic"});
    // Removing the scene from the copy must not touch the original, which still returns Mic on the
    // next line.
    copy.removeSceneName("B");
    QCOMPARE(render(scenes.sceneItemList("B")), QStringList{"B/Mic"});

    // A list from a new reply replaces everything.
    scenes = OBSScenes(message);
    QCOMPARE(scenes.sceneItemList("A").size(), 0);
    // Both items were in no group, so the empty group name would find either of them if the
    // assignment had left one behind.
    QCOMPARE(scenes.groupSceneItemList(QString()).size(), 0);
    QCOMPARE(scenes.scenes(), list);
}

KV_TEST_MAIN(TestOBSRecords)
#include "tst_obsrecords.moc"
