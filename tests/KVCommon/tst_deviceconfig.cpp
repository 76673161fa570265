/*
 * Checks how Utilities stores the profile name and path per device model in the settings file. A
 * model is mapped to a group name, with a serial number worked in where one applies, and the tests
 * compare that group with what the file really holds. Saving can replace the serial number with
 * the stored current one, while reading uses just what it is given. Each test starts from wiped
 * application data, so the groups found come from that test alone.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Opens the file anew on each call, so it shows what was written and not what a caller believes it
// wrote. Only top-level groups are returned.
QStringList storedGroups()
{
    QSettings settings(Utilities::getKeyvaneConfigFilePath(), QSettings::IniFormat);
    return settings.childGroups();
}

} // namespace

class TestDeviceConfig : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every slot and every data row, which lets the tests expect exactly
    // one stored group.
    void init()
    {
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
    }

    void configurationNames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("group");
        // The group names are storage keys: changing one would leave settings already saved under
        // it unread. Small differences matter, as a trailing blank turns the group "Vorsk
        // Wb5DeviceConfig" into "Vorsk Wb5Y8DeviceConfig".
        QTest::newRow("Q48") << "Keyvane[Q48]" << "KeyvaneQ48DeviceConfig";
        QTest::newRow("empty identifier") << "" << "Wb5-RDeviceConfig";
        QTest::newRow("Wb5") << "Vorsk-Wb5" << "Vorsk Wb5DeviceConfig";
        QTest::newRow("Wb5 blank") << "Vorsk-Wb5 " << "Vorsk Wb5Y8DeviceConfig";
        QTest::newRow("keyvaneQ64") << "keyvaneQ64" << "KeyvaneQ640DeviceConfig";
        QTest::newRow("Tz286") << "Tz286_Q48SY7" << "Zt286 DeviceConfig";
        QTest::newRow("Zt286") << "Zt286" << "Zt286DeviceConfig";
        QTest::newRow("optic Q48Y7") << "PadUnitOptic48_Q48Y7" << "PadUnitY6 DeviceConfig";
        QTest::newRow("same name") << "LOMENDI" << "LOMENDIDeviceConfig";
    }

    void configurationNames()
    {
        QFETCH(QString, model);
        QFETCH(QString, group);
        QVERIFY(Utilities::saveDeviceConfig(model, "P.kvProfile", "/p/P.kvProfile", QString(), QString()));
        QCOMPARE(storedGroups(), QStringList{group});
        // The group name is derived, but DeviceUUID keeps the model exactly as it was passed.
        QCOMPARE(KVTest::storedSetting(group + "/DeviceUUID").toString(), model);
        QCOMPARE(KVTest::storedSetting(group + "/kvProfileName").toString(), QString("P.kvProfile"));
        QCOMPARE(KVTest::storedSetting(group + "/kvProfilePath").toString(), QString("/p/P.kvProfile"));

        // Filled beforehand, so the read has to overwrite both.
        QString name = "x";
        QString path = "y";
        QVERIFY(Utilities::getDeviceConfig(model, name, path, QString()));
        QCOMPARE(name, QString("P.kvProfile"));
        QCOMPARE(path, QString("/p/P.kvProfile"));
    }

    void groupsDoNotMix()
    {
        // Stored under "Zt286 DeviceConfig", which differs from the group of "Zt286" by one blank
        // only; reading the latter must not find "A".
        QVERIFY(Utilities::saveDeviceConfig("Tz286_Q48SY7", "A", "/a", QString(), QString()));
        QVERIFY(Utilities::saveDeviceConfig("Vorsk-Wb5", "B", "/b", QString(), QString()));
        QString name;
        QString path;
        // A known model with nothing stored counts as a successful read with empty values.
        QVERIFY(Utilities::getDeviceConfig("Zt286", name, path, QString()));
        QCOMPARE(name, QString());
        QVERIFY(Utilities::getDeviceConfig("Vorsk-Wb5 ", name, path, QString()));
        QCOMPARE(name, QString());
        QVERIFY(Utilities::getDeviceConfig("Tz286_Q48SY7", name, path, QString()));
        QCOMPARE(name, QString("A"));
    }

    void unknownModels_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("unknown") << "UnknownDevice";
        // Models are matched exactly: "keyvaneQ64" is known but this spelling is not, nor is a
        // known name with a blank after it.
        QTest::newRow("case") << "KeyvaneQ64";
        QTest::newRow("blank") << "Keyvane[Q48] ";
    }

    void unknownModels()
    {
        QFETCH(QString, model);
        QString name = "keep";
        QString path = "keep too";
        QVERIFY(!Utilities::getDeviceConfig(model, name, path, QString()));
        // A refused read leaves the caller's values alone, unlike a read of a known model, which
        // empties them.
        QCOMPARE(name, QString("keep"));
        QCOMPARE(path, QString("keep too"));
        QVERIFY(!Utilities::saveDeviceConfig(model, "A", "/a", QString(), QString()));
        // A refused save must not even create the settings file.
        QVERIFY(!QFileInfo::exists(Utilities::getKeyvaneConfigFilePath()));
    }

    void nothingStoredAndEmptyValues()
    {
        QString name = "x";
        QString path = "y";
        QVERIFY(Utilities::getDeviceConfig("Keyvane[Q48]", name, path, QString()));
        QCOMPARE(name, QString());
        QCOMPARE(path, QString());

        QVERIFY(Utilities::saveDeviceConfig("Keyvane[Q48]", QString(), QString(), QString(), QString()));
        // Empty values are really written: the key exists, though reading it gives the same as if
        // nothing were stored.
        QVERIFY(KVTest::storedSetting("KeyvaneQ48DeviceConfig/kvProfileName").isValid());
        name = "x";
        QVERIFY(Utilities::getDeviceConfig("Keyvane[Q48]", name, path, QString()));
        QCOMPARE(name, QString());
        QCOMPARE(path, QString());
    }

    void serialSubstitution_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("group");
        // The current device is "Keyvane[Q48]" with stored serial number "SN9".
        QTest::newRow("current, empty serial") << "Keyvane[Q48]" << "" << "" << "KeyvaneQ48SN9DeviceConfig";
        QTest::newRow("current, empty serial, tag")
            << "Keyvane[Q48]" << "" << "KeyvaneProfileTest" << "KeyvaneQ48SN9DeviceConfig";
        QTest::newRow("current, own serial") << "Keyvane[Q48]" << "X1" << "" << "KeyvaneQ48X1DeviceConfig";
        // For the current device this tag overrides even a serial number passed in, so X1 gives
        // way to SN9. Without the tag, X1 is kept and only an empty serial is replaced.
        QTest::newRow("current, own serial, tag")
            << "Keyvane[Q48]" << "X1" << "KeyvaneProfileTest" << "KeyvaneQ48SN9DeviceConfig";
        // The tag is compared with its case, so this spelling has no effect and X1 stays.
        QTest::newRow("current, own serial, other tag")
            << "Keyvane[Q48]" << "X1" << "keyvaneprofiletest" << "KeyvaneQ48X1DeviceConfig";
        // The stored serial belongs to the current device, so another model gets no serial here,
        // and keeps its own X1 in the next row.
        QTest::newRow("other device, tag")
            << "Keyvane[Q48S]" << "" << "KeyvaneProfileTest" << "KeyvaneQ48SDeviceConfig";
        QTest::newRow("other device, serial, tag")
            << "Keyvane[Q48S]" << "X1" << "KeyvaneProfileTest" << "KeyvaneQ48SX1DeviceConfig";
    }

    void serialSubstitution()
    {
        QFETCH(QString, model);
        QFETCH(QString, serial);
        QFETCH(QString, tag);
        QFETCH(QString, group);
        // Both must be stored before the save, which looks them up to decide on the serial number.
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q48]"));
        QVERIFY(Utilities::saveCurrentSerialNumber("SN9"));
        QVERIFY(Utilities::saveDeviceConfig(model, "N", "/n", serial, tag));
        QCOMPARE(KVTest::storedSetting(group + "/kvProfileName").toString(), QString("N"));
        // The filter leaves out any group that the current device and serial number may have
        // added.
        QCOMPARE(storedGroups().filter("DeviceConfig"), QStringList{group});
    }

    void readingNeverSubstitutes()
    {
        QVERIFY(Utilities::saveCurrentDevice("Keyvane[Q48]"));
        QVERIFY(Utilities::saveCurrentSerialNumber("SN9"));
        // Lands in the SN9 group, because the model is the current device and the serial is empty.
        QVERIFY(Utilities::saveDeviceConfig("Keyvane[Q48]", "N", "/n", QString(), QString()));
        QString name;
        QString path;
        // Looks in the group without a serial and finds nothing, yet succeeds; the caller has to
        // pass "SN9" to reach the saved values.
        QVERIFY(Utilities::getDeviceConfig("Keyvane[Q48]", name, path, QString()));
        QCOMPARE(name, QString());
        QVERIFY(Utilities::getDeviceConfig("Keyvane[Q48]", name, path, "SN9"));
        QCOMPARE(name, QString("N"));
        QCOMPARE(path, QString("/n"));
    }

    void failedWriteIsReported()
    {
        // The settings file's folder is a file: nothing can be written.
        QDir(Utilities::getKeyvaneConfigPath()).removeRecursively();
        // An ordinary file at the folder's path keeps the folder from being created.
        QFile blocker(Utilities::getKeyvaneConfigPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!Utilities::saveDeviceConfig("Keyvane[Q48]", "N", "/n", QString(), QString()));
        // Clears the way for the folder again; left in place, the file would make a later mkpath
        // fail.
        QFile::remove(Utilities::getKeyvaneConfigPath());
    }
};

KV_TEST_MAIN(TestDeviceConfig)
#include "tst_deviceconfig.moc"
