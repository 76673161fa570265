/*
 * Exercises KVStoreCacheHandler against a real StoreCache.json on disk. A test writes registry
 * content, calls the handler, then reads the file back, usually shortened to a line of text by
 * summary(). The handler takes no registry path, and most calls no model either: it finds both
 * through Utilities, so the saved current device is an input as real as the arguments. Because the
 * file, the device, the shipped list and the working folder outlive a single test, init() starts
 * each row afresh and defaultPlugin() puts back what it changed. Expected warnings are announced
 * before the call that logs them.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QString cacheFolder()
{
    return Utilities::getKeyvaneStoreCachePath();
}

// Tests read and write this path directly, while the handler finds the same file by itself. The
// two must agree, or the checks would look at a file the handler never touches.
QString cachePath()
{
    return cacheFolder() + "/StoreCache.json";
}

QString shippedListPath()
{
    return Utilities::getResourcesPath() + "/defaultData/defaultPluginsCache.json";
}

// "title/fileName:model,model;..." for the entries of a category.
QString summary(const QJsonArray &entries)
{
    // A missing "device" key, an empty array and a value that is no array all end as nothing after
    // the colon, so this text can not tell them apart. Example:
    // {"title":"Gamma","device":["M2","M3"]} becomes "Gamma/:M2,M3", the missing file name reading
    // as empty. No entries give an empty string.
    QStringList parts;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        QStringList devices;
        for (const QJsonValue &device : entry.value("device").toArray())
            devices << device.toString();
        parts << entry.value("title").toString() + "/" + entry.value("fileName").toString() + ":" +
                     devices.join(',');
    }
    return parts.join(';');
}

QString storedSummary(const QString &category)
{
    const QJsonObject root = KVTest::readJsonObject(cachePath());
    // Keeps a category that was never written apart from one written as an empty array, which
    // gives "". Several rows of updates_data() rest on that difference.
    if (!root.contains(category))
        return "<absent>";
    return summary(root.value(category).toArray());
}

// Wraps an array text, so registry("[]") is {"plugins":[]}. The text is not checked, and the
// closing brace must stay the last byte: merge() cuts it off to add a second category.
QByteArray registry(const QString &pluginsJson)
{
    return QByteArray("{\"plugins\":") + pluginsJson.toUtf8() + "}";
}

} // namespace

// Qt Test pairs each "_data" function with the test of the same name and calls init() before each
// data row, so rows may be reordered or run alone.
class TestStoreCache : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(); defaultPlugin() is the test that depends on it.
    void initTestCase()
    {
        // The shipped list this test rewrites is its own.
        KVTest::useOwnResources({"defaultData"});
    }

    // Leaves the state the tests count on: no registry file, both folders present and M1 as the
    // current model. firstWriteForm() and the install case of corruptFile() expect M1 without
    // setting it themselves.
    void init()
    {
        KVTest::wipeAppData();
        // The handler does not make this folder on its own; the "no folder" rows of missingFile()
        // expect it to stay away.
        QVERIFY(QDir().mkpath(cacheFolder()));
        QVERIFY(QDir().mkpath(Utilities::getKeyvanePluginsPath()));
        QVERIFY(Utilities::saveCurrentDevice("M1"));
    }

    // Steps "model|category|title|fileName|action" run in order over the
    // initial content (none: no file); the category's entries afterwards.
    void updates_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("expected");

        // A null array, not just an empty one: updates() tests isNull() to decide whether a file
        // is written before the steps.
        const QByteArray none;
        QTest::newRow("two models share one entry")
            << none << QStringList{"M1|plugins|T|f|install", "M2|plugins|T|f|install"} << "plugins" << "T/f:M1,M2";
        // The device list goes M1, then M1,M2, then M2: uninstalling takes out the current model
        // and the entry stays as long as a model is left.
        QTest::newRow("uninstall from the first model keeps the second")
            << none << QStringList{"M1|plugins|T|f|install", "M2|plugins|T|f|install", "M1|plugins|T|f|uninstall"}
            << "plugins" << "T/f:M2";
        // The second uninstall empties the device list and the entry goes with it. The result is
        // "" and not "<absent>", because the "plugins" array itself remains.
        QTest::newRow("uninstall from the last model drops the entry")
            << none
            << QStringList{"M1|plugins|T|f|install", "M2|plugins|T|f|install", "M1|plugins|T|f|uninstall",
                           "M2|plugins|T|f|uninstall"}
            << "plugins" << "";
        QTest::newRow("uninstall from an unlisted model")
            << none << QStringList{"M1|plugins|T|f|install", "M2|plugins|T|f|uninstall"} << "plugins" << "T/f:M1";
        QTest::newRow("second install from one model")
            << none << QStringList{"M1|plugins|T|f|install", "M1|plugins|T|f|install"} << "plugins" << "T/f:M1";
        // Entry order is part of the contract: A is stored first, B is put before it.
        QTest::newRow("new entries go to the front")
            << none << QStringList{"M1|plugins|A|a|install", "M1|plugins|B|b|install"} << "plugins"
            << "B/b:M1;A/a:M1";
        // A shared file name is enough for a match. M2 joins the entry made for M1 and the title
        // "B" is dropped, since the entry already has one.
        QTest::newRow("same file name, other title, keeps the title")
            << none << QStringList{"M1|plugins|A|f|install", "M2|plugins|B|f|install"} << "plugins" << "A/f:M1,M2";
        // The first step splits into an empty title, so the entry starts as "/f:M1". The second
        // matches by file name and supplies the title that was lacking.
        QTest::newRow("same file name fills an empty title")
            << none << QStringList{"M1|plugins||f|install", "M2|plugins|B|f|install"} << "plugins" << "B/f:M1,M2";
        // "A" against "a" and "f" against "F" are both different texts, so neither field matches
        // and a second entry is made.
        QTest::newRow("texts are case-sensitive")
            << none << QStringList{"M1|plugins|A|f|install", "M2|plugins|a|F|install"} << "plugins"
            << "a/F:M2;A/f:M1";
        // "M1|plugins|||install" splits into an empty title and an empty file name. Were two empty
        // texts a match, the second install would be swallowed and the uninstall would remove
        // entries; instead two entries pile up and stay.
        QTest::newRow("empty title and file name never match")
            << none << QStringList{"M1|plugins|||install", "M1|plugins|||install", "M1|plugins|||uninstall"}
            << "plugins" << "/:M1;/:M1";
        // Icon packs are not counted per model on removal as plugins are: M1 uninstalls and the
        // entry goes, although M2 is still listed.
        QTest::newRow("icon pack from two models goes at once")
            << none << QStringList{"M1|icons|I|i|install", "M2|icons|I|i|install", "M1|icons|I|i|uninstall"}
            << "icons" << "";
        QTest::newRow("music entry")
            << none << QStringList{"M1|music|S|s|install", "M2|music|S|s|install"} << "music" << "S/s:M1,M2";
        // An action that is neither install nor uninstall adds no entry, yet the file is rewritten
        // with an empty "sounds" array, hence "" here instead of "<absent>".
        QTest::newRow("other action writes the key only")
            << QByteArray("{\"icons\":[]}") << QStringList{"M1|sounds|S|s|remove"} << "sounds" << "";
        // The category is checked before anything is written; updates() also compares the file's
        // bytes for this row.
        QTest::newRow("unknown category leaves the file alone")
            << QByteArray("{\"icons\":[]}") << QStringList{"M1|images|S|s|install"} << "images" << "<absent>";
        // The entry is matched and given a device list. Treating it as unusable would have put a
        // second "T/f" in front.
        QTest::newRow("missing device list gets the model")
            << registry(R"([{"title":"T","fileName":"f"}])") << QStringList{"M2|plugins|T|f|install"} << "plugins"
            << "T/f:M2";
        QTest::newRow("empty device list gets the model")
            << registry(R"([{"title":"T","fileName":"f","device":[]}])") << QStringList{"M2|plugins|T|f|install"}
            << "plugins" << "T/f:M2";
        // A string under "device" counts as no models, so the uninstall finds the list empty and
        // drops T, although M1 was never in it. U lists M1 but matches neither text and is left
        // alone.
        QTest::newRow("uninstall drops an entry without models")
            << registry(R"([{"title":"T","fileName":"f","device":"x"},{"title":"U","fileName":"u","device":["M1"]}])")
            << QStringList{"M1|plugins|T|f|uninstall"} << "plugins" << "U/u:M1";
    }

    void updates()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QStringList, steps);
        QFETCH(QString, category);
        QFETCH(QString, expected);

        if (!initial.isNull())
            QVERIFY(KVTest::writeFile(cachePath(), initial));
        for (const QString &step : steps) {
            // The fields land as f[0] model, f[1] category, f[2] title, f[3] file name and f[4]
            // action. A step needs all four bars even when texts are empty, or f[4] would be out
            // of range. The local and server paths are only made up from the file name, as the
            // summary does not show them.
            const QStringList f = step.split('|');
            // updateStoreCacheData() has no model argument and works for the saved device, so the
            // device has to be switched before each step.
            QVERIFY(Utilities::saveCurrentDevice(f[0]));
            KVStoreCacheHandler::updateStoreCacheData(f[1], f[2], f[3], "/local/" + f[3], "https://s/" + f[3], f[4]);
        }
        QCOMPARE(storedSummary(category), expected);
        // "<absent>" alone would also hold after a rewrite that merely left the category out;
        // comparing bytes shows the file was not rewritten at all.
        if (!initial.isNull() && category == "images")
            QCOMPARE(KVTest::readFile(cachePath()), initial);
    }

    // Pins the exact bytes of a first write, where the other tests compare only titles, file names
    // and models.
    void firstWriteForm()
    {
        QVERIFY(!QFile::exists(cachePath()));
        KVStoreCacheHandler::updateStoreCacheData("icons", "Pack", "pack", "/l/pack", "https://s/pack.zip",
                                                  "install");
        const QJsonObject entry{{"title", "Pack"},
                                {"fileName", "pack"},
                                {"localFile", "/l/pack"},
                                {"serverFile", "https://s/pack.zip"},
                                {"device", QJsonArray{"M1"}}};
        // QJsonObject keeps its keys sorted, so the order in the braces above does not matter, but
        // the indented form does: a compact write would fail the comparison.
        const QJsonObject expected{{"icons", QJsonArray{entry}}};
        QCOMPARE(KVTest::readFile(cachePath()), QJsonDocument(expected).toJson(QJsonDocument::Indented));

        // Members under other keys are carried over.
        QVERIFY(KVTest::writeFile(cachePath(), R"({"extra":{"k":1},"plugins":[]})"));
        KVStoreCacheHandler::updateStoreCacheData("plugins", "P", "p", "", "", "install");
        QCOMPARE(KVTest::readJsonObject(cachePath()).value("extra").toObject().value("k").toInt(), 1);
    }

    // With the folder present, the read-and-write queries create an empty
    // file, a merge writes the list and the readers create nothing; without
    // the folder nothing is made.
    void missingFile_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("created");

        // The tuple holds operation, answer, created, while the columns put folder second, so the
        // loop below has to place it. isDeletePluginDir answers "true" here: with no registry, no
        // model is recorded as using the plugin.
        const QList<std::tuple<QString, QString, bool>> withFolder{
            {"isDeletePluginDir", "true", true},   {"isPluginEnabled", "false", true},
            {"isPluginInstall", "false", true},    {"getDownloadedPluginsData", "", false},
            {"getDeviceArrayByPluginName", "", false}, {"mergeStoreCacheData", "true", true}};
        for (const auto &[operation, answer, created] : withFolder)
            QTest::addRow("%s", qPrintable(operation)) << operation << true << answer << created;
        // Without the folder the operations answering a flag, recognised by the prefixes "is" and
        // "merge", give "false" and the rest "". So isDeletePluginDir turns from "true" to
        // "false": a missing folder is not taken as leave to delete. "update" is listed only here,
        // as firstWriteForm() covers it with the folder present.
        const QStringList operations{"isDeletePluginDir", "isPluginEnabled", "isPluginInstall",
                                     "getDownloadedPluginsData", "getDeviceArrayByPluginName", "update",
                                     "mergeStoreCacheData"};
        for (const QString &operation : operations)
            QTest::addRow("no folder: %s", qPrintable(operation))
                << operation << false << (operation.startsWith("is") || operation.startsWith("merge") ? "false" : "")
                << false;
    }

    void missingFile()
    {
        QFETCH(QString, operation);
        QFETCH(bool, folder);
        QFETCH(QString, answer);
        QFETCH(bool, created);

        if (!folder)
            QVERIFY(QDir(cacheFolder()).removeRecursively());
        // The list lies outside the store folder, so it still exists after that folder is removed
        // and the merge fails at writing, not at reading.
        const QString listPath = KVTest::homeFolder() + "/list.json";
        const QByteArray list = R"({"plugins":[]})";
        QVERIFY(KVTest::writeFile(listPath, list));
        // Must come before the call, and works both ways: Qt Test also fails the test when an
        // announced message does not arrive.
        if (!folder && operation.startsWith("merge"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not write .*StoreCache.json"));
        QString result;
        // Turns flags into text so that one "answer" column serves operations returning a flag, a
        // list or nothing.
        const auto flag = [](bool b) { return b ? QString("true") : QString("false"); };
        if (operation == "isDeletePluginDir")
            result = flag(KVStoreCacheHandler::isDeletePluginDir("T", "f"));
        else if (operation == "isPluginEnabled")
            result = flag(KVStoreCacheHandler::isPluginEnabled("T", "f"));
        else if (operation == "isPluginInstall")
            result = flag(KVStoreCacheHandler::isPluginInstall("T", "f"));
        else if (operation == "getDownloadedPluginsData")
            result = summary(KVStoreCacheHandler::getDownloadedPluginsData(""));
        else if (operation == "getDeviceArrayByPluginName")
            result = KVStoreCacheHandler::getDeviceArrayByPluginName("f").join(',');
        else if (operation == "mergeStoreCacheData")
            result = flag(KVStoreCacheHandler::mergeStoreCacheData(listPath));
        else
            KVStoreCacheHandler::updateStoreCacheData("plugins", "T", "f", "", "", "install");
        QCOMPARE(result, answer);
        QCOMPARE(QFile::exists(cachePath()), created);
        // The queries leave a file of zero bytes, not "{}", while the merge takes over the list
        // byte for byte.
        if (created)
            QCOMPARE(KVTest::readFile(cachePath()), operation.startsWith("merge") ? list : QByteArray());
        QCOMPARE(QFileInfo::exists(cacheFolder()), folder);
    }

    // The rows refer to the registry text in queries(), with M2 as the current model. For the two
    // "getDownloaded" readers the fileName column carries the model to filter by, and the title is
    // unused.
    void queries_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");

        // Alpha matches by title but lists only M1; the search goes on to Other, which has the
        // file name "com.a" and lists M2, so the answer is true.
        QTest::newRow("enabled: later file-name match lists the model")
            << "isPluginEnabled" << "Alpha" << "com.a" << "true";
        QTest::newRow("enabled: title match without the model") << "isPluginEnabled" << "Alpha" << "" << "false";
        QTest::newRow("enabled: case-sensitive") << "isPluginEnabled" << "other" << "COM.A" << "false";
        // Gamma has no file name and does list M2, so it would answer true if empty texts were
        // allowed to match.
        QTest::newRow("enabled: both empty") << "isPluginEnabled" << "" << "" << "false";
        // M1 is not the current model, yet it counts: the folder may go only when no model at all
        // uses the plugin.
        QTest::newRow("delete: a model left") << "isDeletePluginDir" << "Alpha" << "" << "false";
        QTest::newRow("delete: first match decides") << "isDeletePluginDir" << "" << "com.a" << "false";
        // Beta is recorded with an empty device list, which has the same meaning here as no entry.
        QTest::newRow("delete: empty model list") << "isDeletePluginDir" << "Beta" << "" << "true";
        QTest::newRow("delete: no entry") << "isDeletePluginDir" << "Nope" << "none" << "true";
        QTest::newRow("devices: by file name") << "getDeviceArrayByPluginName" << "" << "com.a" << "M1";
        QTest::newRow("devices: title does not count") << "getDeviceArrayByPluginName" << "" << "Gamma" << "";
        // Here an empty name does match, unlike in isPluginEnabled: Gamma's missing file name
        // reads as empty, so its models are returned.
        QTest::newRow("devices: empty name finds an empty file name")
            << "getDeviceArrayByPluginName" << "" << "" << "M2,M3";
        QTest::newRow("readers: model M2") << "getDownloadedPluginsData" << "" << "M2"
                                           << "Gamma/:M2,M3;Other/com.a:M2";
        // An empty model switches the filter off, so even Beta, which no model uses, is returned.
        // Entries keep the order of the file.
        QTest::newRow("readers: every entry") << "getDownloadedPluginsData" << "" << ""
                                              << "Alpha/com.a:M1;Beta/com.b:;Gamma/:M2,M3;Other/com.a:M2";
        // Dong has no device list and is therefore left out when filtering by M1.
        QTest::newRow("readers: sounds") << "getDownloadedSoundsData" << "" << "M1" << "Ding/ding:M1";
    }

    void queries()
    {
        QFETCH(QString, operation);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QFETCH(QString, expected);

        const QByteArray content = R"({"plugins":[
            {"title":"Alpha","fileName":"com.a","device":["M1"]},
            {"title":"Beta","fileName":"com.b","device":[]},
            {"title":"Gamma","device":["M2","M3"]},
            {"title":"Other","fileName":"com.a","device":["M2"]}],
            "sounds":[{"title":"Ding","fileName":"ding","device":["M1"]},{"title":"Dong","fileName":"dong"}]})";
        QVERIFY(KVTest::writeFile(cachePath(), content));
        // Replaces the M1 set by init(). isPluginEnabled takes no model, so its rows depend on
        // this line.
        QVERIFY(Utilities::saveCurrentDevice("M2"));

        const auto flag = [](bool b) { return b ? QString("true") : QString("false"); };
        QString result;
        if (operation == "isPluginEnabled")
            result = flag(KVStoreCacheHandler::isPluginEnabled(title, fileName));
        else if (operation == "isDeletePluginDir")
            result = flag(KVStoreCacheHandler::isDeletePluginDir(title, fileName));
        else if (operation == "getDeviceArrayByPluginName")
            result = KVStoreCacheHandler::getDeviceArrayByPluginName(fileName).join(',');
        else if (operation == "getDownloadedPluginsData")
            result = summary(KVStoreCacheHandler::getDownloadedPluginsData(fileName));
        else
            result = summary(KVStoreCacheHandler::getDownloadedSoundsData(fileName));
        QCOMPARE(result, expected);
        // None of these queries may write: the line breaks and spaces inside the text above would
        // not survive a rewrite.
        QCOMPARE(KVTest::readFile(cachePath()), content);
    }

    // isPluginInstall over {title, fileName} entries; a folder is made for
    // every name in folders.
    void pluginInstall_data()
    {
        QTest::addColumn<QString>("plugins");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("left");

        // The title A stands twice with different file names, so a title match hits the first and
        // third entries.
        const QString two = R"([{"title":"A","fileName":"com.a","device":["M1"]},
                                {"title":"B","fileName":"com.b","device":["M1"]},
                                {"title":"A","fileName":"com.c","device":["M2"]}])";
        QTest::newRow("folder present") << two << QStringList{"com.a"} << "A" << "" << true
                                        << "A/com.a:M1;B/com.b:M1;A/com.c:M2";
        // The first A points to "com.a", which has no folder. The "com.c" folder of the second A
        // does not help: the answer is false and both A entries are pruned, leaving B.
        QTest::newRow("first match's folder decides") << two << QStringList{"com.c"} << "A" << "" << false
                                                      << "B/com.b:M1";
        // Title and file name select separately: A takes the first and third entries, "com.b" the
        // second, so nothing is left.
        QTest::newRow("folder gone drops every match") << two << QStringList{} << "A" << "com.b" << false << "";
        // A folder alone is not an installation: "com.x" exists but has no entry. As nothing
        // matched, nothing is pruned.
        QTest::newRow("not recorded") << two << QStringList{"com.x"} << "X" << "com.x" << false
                                      << "A/com.a:M1;B/com.b:M1;A/com.c:M2";
        // Names that are no single folder name are not looked up, nor pruned.
        for (const char *name : {"..", "../storecache", "a/b", "/tmp", "."}) {
            // The nested folder "a/b" is really made, so the "a/b" row shows that such a name is
            // refused for its form and not because its folder is missing. The entry has to survive
            // in each of these rows.
            QTest::addRow("name %s", qPrintable(name))
                << QString(R"([{"title":"E","fileName":"%1","device":["M1"]}])").arg(QLatin1String(name))
                << QStringList{"a/b"} << "E" << "" << false << QString("E/%1:M1").arg(QLatin1String(name));
        }
    }

    void pluginInstall()
    {
        QFETCH(QString, plugins);
        QFETCH(QStringList, folders);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QFETCH(bool, installed);
        QFETCH(QString, left);

        QVERIFY(KVTest::writeFile(cachePath(), registry(plugins)));
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(Utilities::getKeyvanePluginsPath() + "/" + folder));
        // The query itself prunes the registry, so what is left can only be checked after it.
        QCOMPARE(KVStoreCacheHandler::isPluginInstall(title, fileName), installed);
        QCOMPARE(storedSummary("plugins"), left);
    }

    // Only the plugins folder matters here: no registry is written, and a plain file counts as
    // well as a folder. An empty name is refused since it would stand for the plugins folder
    // itself.
    void pluginExist_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("folder") << "com.a" << true;
        QTest::newRow("file") << "notes.txt" << true;
        QTest::newRow("missing") << "com.x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("climbs out") << "../storecache" << false;
        // pluginExist() makes this folder, so the false answer comes from the slash in the name.
        QTest::newRow("nested") << "com.a/sub" << false;
        QTest::newRow("absolute") << QDir::homePath() << false;
    }

    void pluginExist()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QString plugins = Utilities::getKeyvanePluginsPath();
        QVERIFY(QDir().mkpath(plugins + "/com.a/sub"));
        QVERIFY(KVTest::writeFile(plugins + "/notes.txt", "x"));
        QCOMPARE(KVStoreCacheHandler::isPluginExist(name), exists);
    }

    // Registry and list content (null: no such file); the "plugins" after.
    void merge_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("plugins");

        const QByteArray list = R"({"plugins":[{"title":"A","fileName":"a","device":["M2","M1"]}]})";
        QTest::newRow("missing registry takes the list") << QByteArray() << list << true << "A/a:M2,M1";
        // Matched by title, the entry keeps its own file name "x" and its M1 in first place. Of
        // the list's M2 and M1 only M2 is new, so the result is M1,M2.
        QTest::newRow("same title adds models")
            << registry(R"([{"title":"A","fileName":"x","device":["M1"]}])") << list << true << "A/x:M1,M2";
        QTest::newRow("same file name adds models")
            << registry(R"([{"title":"Z","fileName":"a"}])") << list << true << "Z/a:M2,M1";
        // A merge appends what it does not find, whereas an install puts new entries at the front.
        QTest::newRow("no match goes to the end")
            << registry(R"([{"title":"B","fileName":"b","device":["M1"]}])") << list << true << "B/b:M1;A/a:M2,M1";
        // Neither entry has a title. The first is added as "/p:M1"; the second then matches it by
        // the equal, empty title and only adds its model, so "q" does not appear. A merge thus
        // lets empty titles match, which updateStoreCacheData does not.
        QTest::newRow("later list entries see earlier ones")
            << registry("[]")
            << QByteArray(R"({"plugins":[{"fileName":"p","device":["M1"]},{"fileName":"q","device":["M2"]}]})")
            << true << "/p:M1,M2";
        QTest::newRow("missing list") << registry("[]") << QByteArray() << false << "";
        QTest::newRow("list not JSON") << registry("[]") << QByteArray("{\"plugins\":") << false << "";
        // QByteArray("") is empty but not null, so merge() creates a file of zero bytes, unlike
        // the row with a missing list.
        QTest::newRow("empty list file") << registry("[]") << QByteArray("") << false << "";
    }

    void merge()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QByteArray, list);
        QFETCH(bool, written);
        QFETCH(QString, plugins);

        // Swaps the closing brace for a second category: {"plugins":[]} becomes
        // {"plugins":[],"icons":[{"title":"I"}]}. This lets the end of the test see whether other
        // categories survive.
        if (!initial.isNull())
            QVERIFY(KVTest::writeFile(cachePath(), initial.chopped(1) + ",\"icons\":[{\"title\":\"I\"}]}"));
        const QString listPath = KVTest::homeFolder() + "/defaultPluginsCache.json";
        // The missing-list row needs the file to be absent, whatever an earlier row wrote there.
        QFile::remove(listPath);
        if (!list.isNull())
            QVERIFY(KVTest::writeFile(listPath, list));
        const QByteArray before = KVTest::readFile(cachePath());

        QCOMPARE(KVStoreCacheHandler::mergeStoreCacheData(listPath), written);
        QCOMPARE(storedSummary("plugins"), plugins);
        // Three outcomes: without a registry the list is copied unchanged, a failed merge leaves
        // the old bytes, and a successful one rewrites the file with the icons entry kept, which
        // reads "I/:" as it has neither file name nor models.
        if (initial.isNull())
            QCOMPARE(KVTest::readFile(cachePath()), list);
        else if (!written)
            QCOMPARE(KVTest::readFile(cachePath()), before);
        else
            QCOMPARE(storedSummary("icons"), QString("I/:"));
    }

    // Content that is not a JSON object is never taken as "no model uses
    // the plugin" and is kept in "StoreCache.json.bak" before a rewrite.
    void corruptFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("operation");
        QTest::newRow("truncated, install") << QByteArray(R"({"plugins":[{"title":"A")") << "install";
        QTest::newRow("binary, install") << QByteArray("\x01\x02 not json") << "install";
        // Valid JSON, but no object at the top, so it is handled like broken text.
        QTest::newRow("top-level array, install") << QByteArray(R"([{"title":"A"}])") << "install";
        QTest::newRow("truncated, merge") << QByteArray(R"({"plugins":[{"title":"A")") << "merge";
    }

    void corruptFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, operation);
        QVERIFY(KVTest::writeFile(cachePath(), content));
        const QString backup = cachePath() + ".bak";

        QTest::ignoreMessage(QtWarningMsg, "StoreCache.json is not valid JSON; the plugin folder is kept");
        // On a missing entry the answer would be true; with unreadable content the handler can not
        // know and has to say false.
        QVERIFY(!KVStoreCacheHandler::isDeletePluginDir("A", "a"));
        QVERIFY(!KVStoreCacheHandler::isPluginInstall("A", "a"));
        // Asking changes nothing and makes no backup. That is left to the first call that rewrites
        // the file.
        QCOMPARE(KVTest::readFile(cachePath()), content);
        QVERIFY(!QFile::exists(backup));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^StoreCache.json was not valid JSON; .*\\.bak$"));
        if (operation == "install") {
            KVStoreCacheHandler::updateStoreCacheData("plugins", "A", "a", "", "", "install");
        } else {
            const QString listPath = KVTest::homeFolder() + "/list.json";
            // The list holds the same entry the install branch creates for M1, so both branches
            // can share the checks below.
            QVERIFY(KVTest::writeFile(listPath, R"({"plugins":[{"title":"A","fileName":"a","device":["M1"]}]})"));
            QVERIFY(KVStoreCacheHandler::mergeStoreCacheData(listPath));
        }
        QCOMPARE(KVTest::readFile(backup), content);
        QCOMPARE(storedSummary("plugins"), QString("A/a:M1"));
        // Still false, but now because the new registry lists M1, and without a warning.
        QVERIFY(!KVStoreCacheHandler::isDeletePluginDir("A", "a"));
    }

    void corruptFileKeptWhenBackupFails()
    {
        const QByteArray content = "{broken";
        QVERIFY(KVTest::writeFile(cachePath(), content));
        // A folder that is not empty now sits where the backup belongs, so no file can be written
        // there.
        QVERIFY(QDir().mkpath(cachePath() + ".bak/in-the-way"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not write .*StoreCache.json.bak"));
        QTest::ignoreMessage(QtWarningMsg,
                             "StoreCache.json is not valid JSON and can not be backed up; left unchanged");
        // With no backup possible the install is not recorded at all: losing one new entry is
        // preferred to overwriting content that may be recoverable.
        KVStoreCacheHandler::updateStoreCacheData("plugins", "A", "a", "", "", "install");
        QCOMPARE(KVTest::readFile(cachePath()), content);
    }

    void defaultPlugin_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("expected");
        QTest::newRow("listed model") << "M1" << "com.d" << true;
        QTest::newRow("other model") << "M3" << "com.d" << false;
        // The shipped list names "com.d" twice, first for M1 and then for M2. The search ends at
        // the first entry, so M2 gets false.
        QTest::newRow("first entry of the name decides") << "M2" << "com.d" << false;
        // The list does have an entry with an empty file name for M1, so the name is refused
        // before the lookup could find it.
        QTest::newRow("empty name") << "M1" << "" << false;
        QTest::newRow("unlisted name") << "M1" << "com.x" << false;
        QTest::newRow("working-folder list is not read") << "M9" << "com.w" << false;
    }

    void defaultPlugin()
    {
        QFETCH(QString, device);
        QFETCH(QString, fileName);
        QFETCH(bool, expected);

        // The shipped list sits with the resources; put back whatever was there.
        const QString shipped = shippedListPath();
        const bool hadList = QFile::exists(shipped);
        const QByteArray previous = KVTest::readFile(shipped);
        // Made before the list is overwritten, because a failing QVERIFY returns at once and must
        // not leave the test's list behind. If there was no list, the file is removed rather than
        // written back empty.
        const auto restore = qScopeGuard([&] {
            if (hadList)
                QVERIFY(KVTest::writeFile(shipped, previous));
            else
                QFile::remove(shipped);
        });
        QVERIFY(KVTest::writeFile(shipped, R"({"plugins":[{"fileName":"com.d","device":["M1"]},
                                                            {"fileName":"com.d","device":["M2"]},
                                                            {"fileName":"","device":["M1"]}]})"));
        // Puts a second list, naming "com.w" for M9, at the same relative path below the working
        // folder. A handler that opened the list relative to that folder would answer true in the
        // last row.
        QTemporaryDir work;
        QVERIFY(KVTest::writeFile(work.path() + "/defaultData/defaultPluginsCache.json",
                                  R"({"plugins":[{"fileName":"com.w","device":["M9"]}]})"));
        const QString oldWorking = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        // The answer is held back until the working folder is restored: a failing comparison
        // returns at once and would leave the process in a folder about to be deleted.
        const bool answer = KVStoreCacheHandler::isDefaultPlugin(device, fileName);
        QVERIFY(QDir::setCurrent(oldWorking));
        QCOMPARE(answer, expected);
    }
};

// The include after this line has to stay: a Q_OBJECT class declared in a .cpp file needs its moc
// output compiled into that same file.
KV_TEST_MAIN(TestStoreCache)
#include "tst_storecache.moc"
