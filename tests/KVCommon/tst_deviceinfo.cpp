/*
 * Checks the JSON objects that Utilities builds to describe devices and to register a plugin.
 * Expected ids are computed here with md5() and sizes with grid(), then compared with what
 * getDeviceInfo() and prepareInfo() return. init() runs before each test function and each data
 * row, which matters because prepareInfo() depends on the stored current device: one test saves a
 * device first, while others count on none being stored.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>

namespace {

// Hashes the UTF-8 bytes and returns 32 lowercase hex digits, the same form that
// trailingBlankHasOwnId() demands of a real id.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// JSON objects compare by key and value, so the result can be matched directly against the "size"
// member whatever order it was built in.
QJsonObject grid(int columns, int rows)
{
    return QJsonObject{{"columns", columns}, {"rows", rows}};
}

} // namespace

class TestDeviceInfo : public QObject
{
    Q_OBJECT

private slots:
    void init() { KVTest::wipeAppData(); }

    void modelInfo_data()
    {
        // QFETCH finds these columns by name and type, so a rename here must be repeated in
        // modelInfo(). The values in each row follow the order of the addColumn calls.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("Q48") << "Keyvane[Q48]" << 5 << 3;
        QTest::newRow("Q48S") << "Keyvane[Q48S]" << 6 << 3;
        QTest::newRow("empty identifier") << "" << 4 << 3;
        // The blank at the end belongs to the model string. It must reach both the lookup and the
        // id unchanged, so trimming it would break this row.
        QTest::newRow("Wb5 blank") << "Vorsk-Wb5 " << 4 << 3;
        QTest::newRow("Q64") << "Keyvane[Q64]" << 3 << 5;
        QTest::newRow("Jm-46") << "Jm-46" << 2 << 3;
        QTest::newRow("Q75") << "Keyvane[Q75]" << 1 << 1;
        // A model that is not listed gets the same 1 by 1 grid as "UnknownDevice", but keeps its
        // own name and its own id.
        QTest::newRow("Wb7 not listed") << "Vorsk-Wb7" << 1 << 1;
        QTest::newRow("unknown") << "UnknownDevice" << 1 << 1;
    }

    void modelInfo()
    {
        QFETCH(QString, model);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const QJsonObject info = Utilities::getDeviceInfo(model);
        // The whole object is compared, so an extra member, a missing one or a type other than 0
        // fails the row.
        const QJsonObject expected{
            {"id", md5(model)}, {"name", model}, {"size", grid(columns, rows)}, {"type", 0}};
        QCOMPARE(info, expected);
        // Asking again for the same model must give an equal object, whether or not the first call
        // stored anything.
        QCOMPARE(Utilities::getDeviceInfo(model), info);
    }

    void trailingBlankHasOwnId()
    {
        // Two models that differ only in the final blank must not share an id, since the id is the
        // hash of the exact string.
        const QString plain = Utilities::getDeviceInfo("Vorsk-Wb5").value("id").toString();
        const QString blank = Utilities::getDeviceInfo("Vorsk-Wb5 ").value("id").toString();
        QVERIFY(plain != blank);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(blank).hasMatch());
    }

    void accessoryInfo()
    {
        // The name is the two numbers as four-digit, zero-padded hex, so 0x6603 and 1 give
        // "6603:0001". The id is the hash of that name and leaves the serial number out. In
        // hardwareInfo the numbers stay numeric, and 0x6603 appears as 26115.
        const QJsonObject info = Utilities::getDeviceInfo(0x6603, 1, "A");
        QCOMPARE(info.value("name").toString(), QString("6603:0001"));
        QCOMPARE(info.value("id").toString(), md5("6603:0001"));
        QCOMPARE(info.value("size").toObject(), grid(1, 1));
        // The default of -1 makes a missing or non-numeric member differ from a real 0.
        QCOMPARE(info.value("type").toInt(-1), 0);
        QCOMPARE(info.value("hardwareInfo").toObject(),
                 (QJsonObject{{"pid", 1}, {"serialNumber", "A"}, {"vid", 26115}}));
        // The first serial number stays.
        QCOMPARE(Utilities::getDeviceInfo(0x6603, 1, "B"), info);
        // Hex letters come out in lower case, and 0x12 is padded to "0012".
        QCOMPARE(Utilities::getDeviceInfo(0xA8A4, 0x12, "C").value("name").toString(), QString("a8a4:0012"));
    }

    void concurrentFirstRequests()
    {
        // No call has asked for this model since init(), so all eight tasks compete to be the
        // first request for it.
        const QString model = "Zt297";
        QList<QFuture<QJsonObject>> futures;
        for (int i = 0; i < 8; ++i)
            futures.append(QtConcurrent::run([model] { return Utilities::getDeviceInfo(model); }));
        // result() blocks until its task has finished. The tasks may overlap in any way, yet each
        // must return the id derived from the model.
        for (QFuture<QJsonObject> &future : futures)
            QCOMPARE(future.result().value("id").toString(), md5(model));
    }

    void registrationInfo()
    {
        // Must come before prepareInfo(), which takes the device list from the stored current
        // device. Without it the list would hold "UnknownDevice", as registrationFallbacks()
        // shows.
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q48]"));
        const QJsonObject manifest{{"Version", "1.2"}, {"Software", QJsonObject{{"MinimumVersion", "4.0"}}}};
        const QJsonObject info =
            Utilities::prepareInfo("Brightwell", "com.brightwell.keyvane.obsstudio.kvPlugin", manifest);

        const QJsonObject application = info.value("application").toObject();
        QCOMPARE(application.value("font").toString(), QGuiApplication::font().family());
        QCOMPARE(application.value("language").toString(), Utilities::getTranslatedFileName("Brightwell"));
        QCOMPARE(application.value("platform").toString(), QSysInfo::productType());
        QCOMPARE(application.value("platformVersion").toString(), QSysInfo::kernelVersion());
        // The application version comes from the manifest's Software.MinimumVersion, while the
        // plugin's own version, checked below, comes from the top-level Version.
        QCOMPARE(application.value("version").toString(), QString("4.0"));
        QCOMPARE(info.value("devicePixelRatio").toVariant(), QVariant(qint64(1)));
        QCOMPARE(info.value("devices").toArray(), QJsonArray{Utilities::getDeviceInfo("Keyvane[Q48]")});
        QCOMPARE(info.value("plugin").toObject(),
                 (QJsonObject{{"uuid", "com.brightwell.keyvane.obsstudio"}, {"version", "1.2"}}));

        // Members in ascending order, as plugins receive them.
        const QString text = QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact));
        QVERIFY(text.startsWith("{\"application\":{\"font\":"));
        // Font, language and platform differ between machines, so the text cannot be compared as a
        // whole. Everything from "colors" to the closing brace is fixed and is matched exactly,
        // including member order.
        const QString colors =
            "\"colors\":{\"buttonMouseOverBackgroundColor\":\"#464646FF\",\"buttonPressedBackgroundColor\":"
            "\"#303030FF\",\"buttonPressedBorderColor\":\"#646464FF\",\"buttonPressedTextColor\":\"#969696FF\","
            "\"highlightColor\":\"#0078FFFF\"},\"devicePixelRatio\":1,\"devices\":[{\"id\":\"" +
            md5("Keyvane[Q48]") +
            "\",\"name\":\"Keyvane[Q48]\",\"size\":{\"columns\":5,\"rows\":3},\"type\":0}],"
            "\"plugin\":{\"uuid\":\"com.brightwell.keyvane.obsstudio\",\"version\":\"1.2\"}}";
        QVERIFY2(text.endsWith(colors), qPrintable(text));
        QVERIFY(text.contains("\"platform\":"));
        QVERIFY(text.indexOf("\"language\":") < text.indexOf("\"platform\":"));
        // The search includes the value "4.0" so that it finds the application's version and not
        // the plugin's, which is "1.2".
        QVERIFY(text.indexOf("\"platformVersion\":") < text.indexOf("\"version\":\"4.0\""));
    }

    void registrationFallbacks_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("pluginVersion");
        // Nine characters are too few to shorten, so the folder name stays whole as the uuid.
        QTest::newRow("no members") << "short.kvP" << QJsonObject() << "short.kvP" << "3.10.188.402" << "";
        // The last nine characters go whatever they are: twelve letters leave "abc". An empty
        // minimum version counts as missing and gives the default, and a Version that is a number
        // instead of a string reads as empty.
        QTest::newRow("empty minimum")
            << "abcdefghijkl" << QJsonObject{{"Software", QJsonObject{{"MinimumVersion", ""}}}, {"Version", 3}}
            << "abc" << "3.10.188.402" << "";
        // The shortest name that is still cut: ten characters minus nine leave "a".
        QTest::newRow("ten characters") << "a.kvPlugin" << QJsonObject() << "a" << "3.10.188.402" << "";
        // This ending is removed in full, all 13 characters. Cutting nine would have left
        // "probe0.qua".
        QTest::newRow("product download") << "probe0.quavenPlugin" << QJsonObject() << "probe0" << "3.10.188.402" << "";
    }

    void registrationFallbacks()
    {
        QFETCH(QString, folder);
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, uuid);
        QFETCH(QString, appVersion);
        QFETCH(QString, pluginVersion);
        const QJsonObject info = Utilities::prepareInfo("Brightwell", folder, manifest);
        QCOMPARE(info.value("application").toObject().value("version").toString(), appVersion);
        QCOMPARE(info.value("plugin").toObject().value("uuid").toString(), uuid);
        // toString() gives an empty string for a missing member too, so an expected "" accepts
        // either form.
        QCOMPARE(info.value("plugin").toObject().value("version").toString(), pluginVersion);
        // No current device stored.
        QCOMPARE(info.value("devices").toArray().size(), 1);
        // The list is not left empty when no device is stored; it holds one placeholder entry.
        QCOMPARE(info.value("devices").toArray().first().toObject().value("name").toString(),
                 QString("UnknownDevice"));
    }

    void registrationFromFolder()
    {
        // A folder without a readable manifest yields an empty object instead of one filled with
        // defaults.
        QCOMPARE(Utilities::prepareInfo("Brightwell", KVTest::homeFolder() + "/none.kvPlugin"), QJsonObject());

        QTemporaryDir dir;
        const QString folder = dir.filePath("com.example.tool.kvPlugin");
        const QJsonObject manifest{{"Version", "2.0"}};
        QVERIFY(KVTest::writeFile(folder + "/manifest.json", QJsonDocument(manifest).toJson()));

        // Without a manifest argument, prepareInfo() reads manifest.json from the folder. The
        // result must equal the call with the bare folder name and the same manifest, so the
        // leading path may not leak into the uuid.
        const QJsonObject byPath = Utilities::prepareInfo("Brightwell", folder);
        QCOMPARE(byPath, Utilities::prepareInfo("Brightwell", "com.example.tool.kvPlugin", manifest));
        QCOMPARE(byPath.value("plugin").toObject().value("uuid").toString(), QString("com.example.tool"));
        // A trailing slash must not turn the last path component, and with it the uuid, into an
        // empty string.
        QCOMPARE(Utilities::prepareInfo("Brightwell", folder + "/"), byPath);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
KV_TEST_MAIN(TestDeviceInfo)
#include "tst_deviceinfo.moc"
