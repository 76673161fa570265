/*
 * Checks how the profile, action, plugin and file records take their defaults, fill themselves
 * from JSON, write themselves back and copy. Inputs are small manifests written inline, so the
 * tests need neither files nor devices. Three readers of actions are compared here:
 * ActionData::fromJson, ActionData::listFromProfileData and Utilities::QJsonObjectToActionData.
 * They accept different sets of keys, and the tests pin down those differences as well as the
 * values. Tables with a "_data" slot cover the cases where a missing key and a key of the wrong
 * type lead to different results.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/ProfileInformation.h"
#include "KVTest.h"
#include "profiles/ActionData.h"
#include "profiles/FileInformation.h"
#include "profiles/PluginData.h"
#include "profiles/ProfileData.h"
#include "profiles/SettingsData.h"
#include "profiles/StatesData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Fills nothing but the document, because the profile list reader is exercised here through its
// JSON alone. The other fields stay at their defaults.
ProfileData profileWith(const QJsonObject &manifest)
{
    ProfileData data;
    data.doc = QJsonDocument(manifest);
    return data;
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in "_data", the
// partner builds a table first and the test then runs once per row, fetching its columns by name.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // The text is column, comma, row, without padding. Negative numbers are written like others,
    // so a half-placed action gives "-1,2" and is not folded into the unplaced form "-1,-1".
    void actionCoordinates_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("coordinates");
        QTest::newRow("placed") << 3 << 0 << "3,0";
        QTest::newRow("unplaced") << -1 << -1 << "-1,-1";
        QTest::newRow("negative column") << -1 << 2 << "-1,2";
        QTest::newRow("two digits") << 10 << 12 << "10,12";
    }

    void actionCoordinates()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QString, coordinates);
        QCOMPARE(ActionData(column, row).coordinates, coordinates);
    }

    // These defaults matter beyond construction: ActionData::fromJson leaves them in place for
    // keys that are absent, so changing one also changes how a sparse manifest is read.
    void actionDefaults()
    {
        const ActionData data;
        QCOMPARE(data.coordinates, QString("-1,-1"));
        QCOMPARE(data.State, 0);
        QVERIFY(data.SupportedInMultiActions);
        QVERIFY(!data.OnlySupportedInMultiActions);
        QVERIFY(!data.DisableCaching);
        QVERIFY(data.VisibleInActionsList);
        QVERIFY(data.UserTitleEnabled);
        QVERIFY(data.Actions.isEmpty() && data.Settings.isEmpty() && data.States.isEmpty());
    }

    // The positive rows come from NestingActionUUIDs itself, so a new entry is tested without
    // adding a row. The fixed rows show that matching is exact and case-sensitive, and that an
    // empty UUID does not count as nesting.
    void writerNesting_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("nested");
        for (const QString &uuid : ActionData::NestingActionUUIDs)
            QTest::newRow(qPrintable(uuid)) << uuid << true;
        QTest::newRow("case differs") << "Touchbar" << false;
        QTest::newRow("hotkey") << "com.brightwell.keyvane.system.hotkey" << false;
        QTest::newRow("empty") << "" << false;
    }

    // The writer emits the nested "Actions" array just for UUIDs in the nesting list. Both kinds
    // of row carry the same two nested actions, so the UUID alone decides whether they appear in
    // the output.
    void writerNesting()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, nested);
        // Pins the length of the list, so adding or removing a nesting UUID fails here until this
        // number is changed too.
        QCOMPARE(ActionData::NestingActionUUIDs.size(), 8);

        // The position 4,1 has no counterpart in the expected keys: the writer leaves coordinates
        // out.
        ActionData data(4, 1);
        data.UUID = uuid;
        data.ActionID = "abc";
        data.Actions = QJsonArray{QJsonObject{{"UUID", "a"}}, QJsonObject{{"UUID", "b"}}};
        data.Name = "Routine";
        data.Settings = QJsonObject{{"k", 1}};
        data.State = 1;
        data.States = QJsonArray{QJsonObject{{"Title", "t"}}};
        data.Controller = "Knob";
        // From here to Controllers, fields are filled although the writer does not emit them. With
        // values present, a key that slipped into the output would show up in the key comparison
        // below.
        data.Icon = "icon.png";
        data.Tooltip = "tip";
        data.setTitleString = "title";
        data.setImageString = "image";
        data.Controllers = QJsonArray{"Keypad"};

        const QJsonObject object = Utilities::getActionDataObject(data);
        QStringList expected = {"ActionID", "Controller", "Name", "Settings", "State", "States", "UUID"};
        if (nested)
            expected << "Actions";
        // QJsonObject::keys() returns its keys sorted, so the expected list must be sorted after
        // "Actions" has been appended at its end.
        expected.sort();
        QCOMPARE(object.keys(), expected);
        if (nested)
            QCOMPARE(object.value("Actions").toArray().size(), 2);
        QCOMPARE(object.value("State"), QJsonValue(1));
        QCOMPARE(object.value("Controller").toString(), QString("Knob"));
        QCOMPARE(object.value("Settings").toObject(), data.Settings);
    }

    // Flags are given the opposite of their defaults, for example SupportedInMultiActions false
    // and DisableCaching true. A key that the reader skipped would therefore leave a visible
    // difference. State and Controller are present in the input for the contrary reason: they must
    // stay at 0 and empty.
    void readerOneObject()
    {
        const QJsonObject object = KVTest::parseObject(R"({
            "coordinates": "2,3", "ActionID": "id", "Actions": [{}], "Icon": "i.png", "Name": "N",
            "Settings": {"a": 1}, "PropertyInspectorPath": "pi.html", "States": [{}, {}],
            "Controllers": ["Keypad", "Knob"], "SupportedInMultiActions": false,
            "OnlySupportedInMultiActions": true, "Tooltip": "tip", "UUID": "u", "DisableCaching": true,
            "VisibleInActionsList": false, "UserTitleEnabled": false, "setTitleString": "st",
            "setImageString": "si", "State": 2, "Controller": "Knob"})");
        const ActionData data = ActionData::fromJson(object);
        QCOMPARE(data.coordinates, QString("2,3"));
        QCOMPARE(data.ActionID, QString("id"));
        QCOMPARE(data.Actions.size(), 1);
        QCOMPARE(data.Icon, QString("i.png"));
        QCOMPARE(data.Name, QString("N"));
        QCOMPARE(data.Settings.value("a"), QJsonValue(1));
        QCOMPARE(data.PropertyInspectorPath, QString("pi.html"));
        QCOMPARE(data.States.size(), 2);
        QCOMPARE(data.Controllers.size(), 2);
        QVERIFY(!data.SupportedInMultiActions);
        QVERIFY(data.OnlySupportedInMultiActions);
        QCOMPARE(data.Tooltip, QString("tip"));
        QCOMPARE(data.UUID, QString("u"));
        QVERIFY(data.DisableCaching);
        QVERIFY(!data.VisibleInActionsList);
        QVERIFY(!data.UserTitleEnabled);
        QCOMPARE(data.setTitleString, QString("st"));
        QCOMPARE(data.setImageString, QString("si"));
        // Not read by this reader.
        QCOMPARE(data.State, 0);
        QCOMPARE(data.Controller, QString());
    }

    // A key that is present with the wrong type does not fall back to the record's default but to
    // the empty value of the JSON conversion. SupportedInMultiActions is true by default, yet "no"
    // reads as false; the number 1 is not a boolean either, and the name 5 becomes an empty text.
    void readerOneObjectWrongTypes()
    {
        const ActionData data = ActionData::fromJson(KVTest::parseObject(
            R"({"SupportedInMultiActions": "no", "UserTitleEnabled": 1, "Name": 5, "Actions": {}})"));
        QVERIFY(!data.SupportedInMultiActions);
        QVERIFY(!data.UserTitleEnabled);
        QCOMPARE(data.Name, QString());
        QVERIFY(data.Actions.isEmpty());
        // Keys not present keep their defaults.
        QVERIFY(data.VisibleInActionsList);
        QCOMPARE(data.coordinates, QString("-1,-1"));
    }

    // The profile's "Actions" object maps a position to an action. The reader takes the
    // coordinates from the map key, and returns one record per entry, even for entries that hold
    // nothing usable.
    void readerProfileList()
    {
        const QJsonObject manifest = KVTest::parseObject(R"({"Actions": {
            "1,0": {"UUID": "u1", "ActionID": "a1", "State": 1, "Controller": "Knob", "Icon": "i",
                    "setTitleString": "t", "Settings": {"x": true}, "States": [{}], "Actions": [{}]},
            "0,0": {},
            "10,0": {"UUID": "u10", "State": "two"},
            "2,1": 7}})");
        // Order follows the characters of the keys, not the numbers in them. A comma sorts before
        // the digit 0, so "1,0" comes before "10,0", and "10,0" before "2,1".
        const QList<ActionData> list = ActionData::listFromProfileData(profileWith(manifest));
        QCOMPARE(list.size(), 4);
        // Key order: "0,0", "1,0", "10,0", "2,1".
        QCOMPARE(list.at(0).coordinates, QString("-1,-1"));
        // An empty entry gives a default record that does not even take its position: the key was
        // "0,0", but the coordinates remain "-1,-1". The number 7 under "2,1" ends the same way at
        // index 3.
        QCOMPARE(list.at(0).UUID, QString());
        QCOMPARE(list.at(1).coordinates, QString("1,0"));
        QCOMPARE(list.at(1).UUID, QString("u1"));
        QCOMPARE(list.at(1).ActionID, QString("a1"));
        QCOMPARE(list.at(1).State, 1);
        QCOMPARE(list.at(1).setTitleString, QString("t"));
        QCOMPARE(list.at(1).Settings.value("x"), QJsonValue(true));
        QCOMPARE(list.at(1).States.size(), 1);
        QCOMPARE(list.at(1).Actions.size(), 1);
        // Controller and Icon are in the entry for "1,0", but this reader does not pass them on.
        QCOMPARE(list.at(1).Controller, QString());
        QCOMPARE(list.at(1).Icon, QString());
        QCOMPARE(list.at(2).coordinates, QString("10,0"));
        // "two" is text, not a number, so State becomes 0 while the rest of the entry is still
        // read.
        QCOMPARE(list.at(2).State, 0);
        QCOMPARE(list.at(3).coordinates, QString("-1,-1"));
    }

    // Four ways of having no actions: no JSON at all, an array at the top, an object without
    // "Actions", and "Actions" of the wrong type. Each must end in an empty list, not in default
    // records.
    void readerProfileListEmpty_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no document") << QByteArray();
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("no Actions") << QByteArray(R"({"Name": "p"})");
        QTest::newRow("Actions not an object") << QByteArray(R"({"Actions": [1]})");
    }

    void readerProfileListEmpty()
    {
        QFETCH(QByteArray, json);
        ProfileData data;
        data.doc = QJsonDocument::fromJson(json);
        QVERIFY(ActionData::listFromProfileData(data).isEmpty());
    }

    // This reader complements ActionData::fromJson: it takes State and Controller, which the other
    // leaves alone, and ignores coordinates, Icon, Tooltip, setTitleString and
    // SupportedInMultiActions. Callers that need the position must set it themselves.
    void readerUtilities()
    {
        const ActionData empty = Utilities::QJsonObjectToActionData(QJsonObject());
        QCOMPARE(empty.coordinates, QString("-1,-1"));
        QCOMPARE(empty.State, 0);
        QCOMPARE(empty.UUID, QString());

        const ActionData data = Utilities::QJsonObjectToActionData(KVTest::parseObject(R"({
            "coordinates": "1,1", "ActionID": "id", "Actions": [{}, {}], "Name": "N", "Settings": {"s": "v"},
            "State": 3, "States": [{}], "Controller": "Knob", "UUID": "u", "Icon": "i", "Tooltip": "t",
            "setTitleString": "x", "SupportedInMultiActions": false})"));
        QCOMPARE(data.coordinates, QString("-1,-1"));
        QCOMPARE(data.ActionID, QString("id"));
        QCOMPARE(data.Actions.size(), 2);
        QCOMPARE(data.Name, QString("N"));
        QCOMPARE(data.Settings.value("s").toString(), QString("v"));
        QCOMPARE(data.State, 3);
        QCOMPARE(data.States.size(), 1);
        QCOMPARE(data.Controller, QString("Knob"));
        QCOMPARE(data.UUID, QString("u"));
        QCOMPARE(data.Icon, QString());
        QCOMPARE(data.Tooltip, QString());
        QCOMPARE(data.setTitleString, QString());
        // The input says false, but the key is not read, so the default true remains.
        QVERIFY(data.SupportedInMultiActions);

        // Digits inside a text are not parsed: "2" gives 0, not 2.
        QCOMPARE(Utilities::QJsonObjectToActionData(KVTest::parseObject(R"({"State": "2"})")).State, 0);
    }

    // Pairs the writer with the Utilities reader, which handles State and Controller too. The UUID
    // has to be a nesting one, otherwise the writer would omit "Actions" and the step would be
    // lost. The position 2,0 is not compared, since neither side carries it.
    void writeThenRead()
    {
        ActionData routine(2, 0);
        routine.UUID = "com.brightwell.keyvane.multiactions.routine";
        routine.Actions = QJsonArray{QJsonObject{{"UUID", "step"}}};
        routine.Controller = "Keypad";
        routine.State = 1;
        const ActionData back = Utilities::QJsonObjectToActionData(Utilities::getActionDataObject(routine));
        QCOMPARE(back.Actions, routine.Actions);
        QCOMPARE(back.Controller, routine.Controller);
        QCOMPARE(back.State, 1);
    }

    // The constructor takes the font size as a number but the record keeps it as text, so -2
    // becomes "-2" and is also written to JSON as a string. The eleven constructor arguments give
    // eleven keys in the output.
    void statesData()
    {
        const StatesData defaults;
        QCOMPARE(defaults.FontSize, QString("8"));
        QVERIFY(defaults.ShowTitle);
        QVERIFY(!defaults.FontUnderline);

        const StatesData state("img", "multi", "name", "title", false, "#ffffff", "top", "Sans", "Bold", -2, true);
        QCOMPARE(state.FontSize, QString("-2"));
        const QJsonObject object = state.toJson();
        QCOMPARE(object.size(), 11);
        QCOMPARE(object.value("FontSize"), QJsonValue("-2"));
        QCOMPARE(object.value("ShowTitle"), QJsonValue(false));
        QCOMPARE(object.value("FontUnderline"), QJsonValue(true));
        QCOMPARE(object.value("TitleColor"), QJsonValue("#ffffff"));
        QCOMPARE(object.value("MultiActionImage"), QJsonValue("multi"));
        QCOMPARE(StatesData("", "", "", "", true, "", "", "", "", 8, false).toJson().value("FontSize"),
                 QJsonValue("8"));

        // The value is held as a general JSON value, so an array goes in and comes out whole.
        const SettingsData setting("key", QJsonArray{1, 2});
        QCOMPARE(setting.key, QString("key"));
        QCOMPARE(setting.value, QJsonValue(QJsonArray{1, 2}));
    }

    // The size is taken from an array of exactly two elements; other lengths and other types give
    // the default 500 by 560. Elements are converted one by one, so in ["640", 480] the text
    // counts as 0 and the result is 0 by 480, not the default.
    void pluginWindowSize_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QSize>("size");
        QTest::newRow("absent") << QByteArray("{}") << QSize(500, 560);
        QTest::newRow("one") << QByteArray(R"({"DefaultWindowSize": [640]})") << QSize(500, 560);
        QTest::newRow("three") << QByteArray(R"({"DefaultWindowSize": [1, 2, 3]})") << QSize(500, 560);
        QTest::newRow("two") << QByteArray(R"({"DefaultWindowSize": [640, 480]})") << QSize(640, 480);
        QTest::newRow("text width") << QByteArray(R"({"DefaultWindowSize": ["640", 480]})") << QSize(0, 480);
        QTest::newRow("object") << QByteArray(R"({"DefaultWindowSize": {"w": 1}})") << QSize(500, 560);
    }

    void pluginWindowSize()
    {
        QFETCH(QByteArray, json);
        QFETCH(QSize, size);
        QCOMPARE(PluginData::fromManifest(QJsonDocument::fromJson(json).object()).DefaultWindowSize, size);
    }

    // An absent version means 2, but a version of the wrong type does not: the text "3" reads as
    // 0.
    void pluginSdkVersion_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("version");
        QTest::newRow("absent") << QByteArray("{}") << 2;
        QTest::newRow("number") << QByteArray(R"({"SDKVersion": 3})") << 3;
        QTest::newRow("text") << QByteArray(R"({"SDKVersion": "3"})") << 0;
    }

    void pluginSdkVersion()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, version);
        QCOMPARE(PluginData::fromManifest(QJsonDocument::fromJson(json).object()).SDKVersion, version);
    }

    // Reads a full manifest that also contains some entries of the wrong type, to show that these
    // are kept as empty or default values and do not stop the rest from being read.
    void pluginManifest()
    {
        const PluginData data = PluginData::fromManifest(KVTest::parseObject(R"({
            "Actions": [{"UUID": "com.example.a", "Name": "A", "SupportedInMultiActions": false}, 5],
            "Author": "Au", "Category": "Cat", "CategoryIcon": "ci", "CodePath": "index.html",
            "CodePathMac": "mac", "CodePathWin": "win.exe", "Description": "D", "Icon": "icon", "Name": "P",
            "Profiles": {"Name": "pn", "DeviceType": 3, "Readonly": true, "DontAutoSwitchWhenInstalled": true},
            "PropertyInspectorPath": "pi.html", "URL": "example.invalid/plugin", "Version": "1.2",
            "OS": [{"Platform": "mac", "MinimumVersion": "10.15"}, {"Platform": "windows"}],
            "Software": {"MinimumVersion": "3.0"},
            "ApplicationsToMonitor": {"mac": ["com.example.app", 4], "windows": ["app.exe"]},
            "PrivateAPI": true})"));
        // The stray 5 in "Actions" is not dropped. It becomes a default record, so indexes in the
        // list still match those in the manifest.
        QCOMPARE(data.Actions.size(), 2);
        QCOMPARE(data.Actions.at(0).UUID, QString("com.example.a"));
        QVERIFY(!data.Actions.at(0).SupportedInMultiActions);
        QCOMPARE(data.Actions.at(1).coordinates, QString("-1,-1"));
        QCOMPARE(data.Actions.at(1).UUID, QString());
        QCOMPARE(data.Author, QString("Au"));
        QCOMPARE(data.Category, QString("Cat"));
        QCOMPARE(data.CategoryIcon, QString("ci"));
        QCOMPARE(data.CodePath, QString("index.html"));
        QCOMPARE(data.CodePathMac, QString("mac"));
        QCOMPARE(data.CodePathWin, QString("win.exe"));
        QCOMPARE(data.Description, QString("D"));
        QCOMPARE(data.Icon, QString("icon"));
        QCOMPARE(data.Name, QString("P"));
        QCOMPARE(data.Profiles.Name, QString("pn"));
        // The device type is read as text, so the number 3 gives an empty string and not "3".
        QCOMPARE(data.Profiles.DeviceType, QString());
        QVERIFY(data.Profiles.Readonly);
        QVERIFY(data.Profiles.DontAutoSwitchWhenInstalled);
        QCOMPARE(data.PropertyInspectorPath, QString("pi.html"));
        QCOMPARE(data.URL, QString("example.invalid/plugin"));
        QCOMPARE(data.Version, QString("1.2"));
        QCOMPARE(data.OS.size(), 2);
        QCOMPARE(data.OS.at(0).Platform, QString("mac"));
        QCOMPARE(data.OS.at(0).MinimumVersion, QString("10.15"));
        // The second entry names a platform without a minimum version, which leaves that field
        // empty.
        QCOMPARE(data.OS.at(1).MinimumVersion, QString());
        // The nested "Software" object has no record of its own; its one value is lifted into a
        // field of the plugin.
        QCOMPARE(data.SoftwareMinimumVersion, QString("3.0"));
        // The number 4 is not an application name, but it keeps its place in the list as an empty
        // string.
        QCOMPARE(data.ApplicationsToMonitor.mac, QStringList({"com.example.app", ""}));
        QCOMPARE(data.ApplicationsToMonitor.windows, QStringList({"app.exe"}));
        QVERIFY(data.PrivateAPI);
        // The name and path fields are not filled from this manifest; they stay empty even though
        // it has a "Name".
        QCOMPARE(data.kvPluginName, QString());
        QCOMPARE(data.kvPluginPath, QString());
    }

    // Profiles is expected to be a single object. Given as an array it is ignored as a whole, so
    // neither the name nor the Readonly flag inside it gets through. The number 1 does not count
    // as true, and the bare 3 in "OS" still yields one entry.
    void pluginOddForms()
    {
        const PluginData data = PluginData::fromManifest(
            KVTest::parseObject(R"({"Profiles": [{"Name": "pn", "Readonly": true}], "PrivateAPI": 1, "OS": [3]})"));
        QCOMPARE(data.Profiles.Name, QString());
        QCOMPARE(data.Profiles.DeviceType, QString());
        QVERIFY(!data.Profiles.Readonly);
        QVERIFY(!data.Profiles.DontAutoSwitchWhenInstalled);
        QVERIFY(!data.PrivateAPI);
        QCOMPARE(data.OS.size(), 1);

        const PluginData defaults;
        QCOMPARE(defaults.DefaultWindowSize, QSize(500, 560));
        QCOMPARE(defaults.SDKVersion, 2);
        QVERIFY(defaults.Actions.isEmpty());
    }

    // Covers construction, copying and move assignment. The two profiles differ in each value
    // compared after the move, so it is clear which side a value came from.
    void profileData()
    {
        const ProfileData empty;
        QVERIFY(empty.doc.isEmpty());
        QCOMPARE(empty.ThemeBackgroundRotateAngle, 0);

        ProfileData a("A.kvProfile", "/p/A.kvProfile", "/p/A.kvProfile/manifest.json",
                      QJsonDocument(QJsonObject{{"Name", "a"}}), "20GBA9901", "Keyvane[Q48]", "SN", "Profile A",
                      "1.0", "bg", "cover", 90);
        QCOMPARE(a.DeviceUUID, QString("Keyvane[Q48]"));
        QCOMPARE(a.ThemeBackgroundCover, QString("cover"));
        ProfileData b("B.kvProfile", "/p/B.kvProfile", "/p/B.kvProfile/manifest.json",
                      QJsonDocument(QJsonObject{{"Name", "b"}}), "", "", "", "Profile B", "", "", "", 7);
        // Taken before the move, so it shows plain copying: the name and the angle 90 arrive
        // together.
        const ProfileData copy = a;
        QCOMPARE(copy.profileName, QString("A.kvProfile"));
        QCOMPARE(copy.ThemeBackgroundRotateAngle, 90);

        // Moving exchanges texts and documents and copies the angle.
        a = std::move(b);
        QCOMPARE(a.profileName, QString("B.kvProfile"));
        QCOMPARE(a.doc.object().value("Name").toString(), QString("b"));
        QCOMPARE(a.ThemeBackgroundRotateAngle, 7);
        // The source stays readable after the move because the assignment hands it the target's
        // former contents. The angle is the exception: a goes from 90 to 7, b keeps 7, and 90
        // survives in neither of them.
        QCOMPARE(b.profileName, QString("A.kvProfile"));
        QCOMPARE(b.Name, QString("Profile A"));
        QCOMPARE(b.doc.object().value("Name").toString(), QString("a"));
        QCOMPARE(b.ThemeBackgroundRotateAngle, 7);
    }

    // With five arguments the reserved fields stay empty, but the list already has three empty
    // entries. A sixth argument goes to reservedText, and reservedText2 can be set afterwards, as
    // is done below.
    void profileInformation()
    {
        const ProfileInformation info("A.kvProfile", "/p/A.kvProfile", "Keyvane[Q48]", "Profile A", "*");
        QCOMPARE(info.reservedList, QStringList({"", "", ""}));
        QCOMPARE(info.reservedText, QString());
        QCOMPARE(info.reservedText2, QString());
        QCOMPARE(info.appIdentifier, QString("*"));

        ProfileInformation copy;
        QCOMPARE(copy.reservedList.size(), 3);
        ProfileInformation full("n", "p", "d", "name", "app", "extra");
        full.reservedText2 = "second";
        // Writing by index relies on the three entries made by the constructor; no append is
        // needed first.
        full.reservedList[1] = "middle";
        // Assignment must carry the reserved fields along with the named ones. Each is given its
        // own value, so one left out would show.
        copy = full;
        QCOMPARE(copy.profileName, QString("n"));
        QCOMPARE(copy.profilePath, QString("p"));
        QCOMPARE(copy.deviceUUID, QString("d"));
        QCOMPARE(copy.name, QString("name"));
        QCOMPARE(copy.appIdentifier, QString("app"));
        QCOMPARE(copy.reservedList, QStringList({"", "middle", ""}));
        QCOMPARE(copy.reservedText, QString("extra"));
        QCOMPARE(copy.reservedText2, QString("second"));
    }

    void fileInformation()
    {
        const FileInformation empty;
        QVERIFY(empty.icon.isNull());
        QVERIFY(empty.fileName.isEmpty());

        // A QPixmap needs a running GUI application, so this test depends on the main function
        // that the macro below provides.
        QPixmap icon(4, 4);
        icon.fill(Qt::red);
        // The paths are stored exactly as passed and none is derived from another; the files do
        // not have to exist.
        const FileInformation info("doc", "doc.txt", "/a/doc.txt", "/a/doc.txt", "/b/doc.txt", "/a", icon);
        QCOMPARE(info.baseName, QString("doc"));
        QCOMPARE(info.fileName, QString("doc.txt"));
        QCOMPARE(info.filePath, QString("/a/doc.txt"));
        QCOMPARE(info.sourceFilePath, QString("/a/doc.txt"));
        QCOMPARE(info.targetFilePath, QString("/b/doc.txt"));
        QCOMPARE(info.dirPath, QString("/a"));
        QCOMPARE(info.icon.size(), QSize(4, 4));
    }
};

KV_TEST_MAIN(TestRecords)
#include "tst_records.moc"
