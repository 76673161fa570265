/*
 * Checks how KVCoreConfiguration answers for a selected brand key: identifier, device lists,
 * splash settings, names and feed URLs. Tests pick a brand through setBrandKeyForTesting and then
 * compare the static getters with literal expectations, so the selected key is state shared by the
 * whole process. Data-driven tests walk tables of brands and device names, while the later tests
 * map a packed case file over one brand's folder to try unusual contents. Qt Test calls cleanup
 * after each test function and each data row, which drops the mapping and the key before the next
 * one starts.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVTest.h"

#include <QRegularExpression>
#include <QResource>

// Qt Test runs the private slots in declaration order and feeds a slot from the one with the same
// name plus "_data". The helper above the slots takes an argument and is called by the tests
// themselves.
class TestCoreConfiguration : public QObject
{
    Q_OBJECT

    QString mappedCase;

    // Maps a packed brand file over the folder of "NYSTREL_CAVOLO_HOME",
    // which this build ships no file for, and selects that brand.
    void useCase(const QString &name)
    {
        // The path is stored before registering because cleanup needs the same file name to undo
        // the mapping. For "mixed" it becomes BRAND_CASES_DIR followed by "/mixed.rcc";
        // BRAND_CASES_DIR has to be a string literal, since it is joined to the next one at
        // compile time.
        mappedCase = QStringLiteral(BRAND_CASES_DIR "/%1.rcc").arg(name);
        QVERIFY(QResource::registerResource(mappedCase, "/CoreConfiguration/NYSTREL"));
        KVCoreConfiguration::setBrandKeyForTesting("NYSTREL_CAVOLO_HOME");
    }

private slots:
    // Registered resources outlive the test that added them, so a mapping left behind would still
    // answer when the next test selects the same brand. Qt Test also calls this after a failed
    // check, so the state is reset either way.
    void cleanup()
    {
        // Most tests map nothing and leave the path empty. Unregistering needs the same file and
        // the same root that were used to register.
        if (!mappedCase.isEmpty())
            QResource::unregisterResource(mappedCase, "/CoreConfiguration/NYSTREL");
        // Without this, the next cleanup would try to unregister a file that is no longer mapped.
        mappedCase.clear();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

    // Selects no key, so these values are what the class reports before any test has chosen a
    // brand. It depends on being the first test in the class to run.
    void buildBrand()
    {
        QCOMPARE(KVCoreConfiguration::brandKey(), QString("KEYVANE"));
        // The folder in this path carries the same word that getSoftwareUUID returns, not the
        // brand key: key "KEYVANE" leads to "Brightwell".
        QCOMPARE(KVCoreConfiguration::getCoreConfigurationFilePath(),
                 QString(":/CoreConfiguration/Brightwell/KVCoreConfiguration.json"));
        QCOMPARE(KVCoreConfiguration::getSoftwareUUID(), QString("Brightwell"));
        QCOMPARE(KVCoreConfiguration::getSupportDevice(), QStringList{"Zentari"});
        QCOMPARE(KVCoreConfiguration::getHiddenDevices(), QStringList{"Zentari"});
        QCOMPARE(KVCoreConfiguration::getSupportedDefaultDevice(), QString("Zentari"));
        // False here has to come from the configuration, because the tests below get true when the
        // setting cannot be read.
        QCOMPARE(KVCoreConfiguration::getSplashDrawTextEnableFlags(), false);
        QVERIFY(KVCoreConfiguration::isSupportThisDevice("Zentari"));
        // Device names are matched with case, and an empty name is not accepted for this brand.
        QVERIFY(!KVCoreConfiguration::isSupportThisDevice("zentari"));
        QVERIFY(!KVCoreConfiguration::isSupportThisDevice(""));
        QCOMPARE(KVCoreConfiguration::getSplashImage_Windows(), QString("./CoreConfiguration/splash.gif"));
        QCOMPARE(KVCoreConfiguration::getSplashImage_Mac(), QString("../Resources/CoreConfiguration/splash.gif"));
        QCOMPARE(KVCoreConfiguration::getSplashCentreText(), QString("Loading"));
        QCOMPARE(KVCoreConfiguration::getSoftwareIcon(), QString("./CoreConfiguration/App-logo.png"));
        QCOMPARE(KVCoreConfiguration::getSoftwareIcon_Windows(), QString("./CoreConfiguration/App-logo.ico"));
        QCOMPARE(KVCoreConfiguration::getSoftwareIcon_Mac(), QString("./CoreConfiguration/App-logo.icns"));
        QCOMPARE(KVCoreConfiguration::getSoftwareName(), QString("Velkin_Zentari"));
        QCOMPARE(KVCoreConfiguration::getCategory(), QString("Velkin_Zentari"));
        QCOMPARE(KVCoreConfiguration::getStoreDiscoverCustomParameter(), QString());
        // Feeds stay on this machine.
        for (const QString &url : {KVCoreConfiguration::getUpdateInformationUrl_Windows(),
                                   KVCoreConfiguration::getUpdateInformationUrl_Mac(),
                                   KVCoreConfiguration::getFirmwareInformationUrl()})
            QVERIFY2(url.startsWith("http://127.0.0.1/"), qPrintable(url));
        // Only the endings are compared. The two application feeds differ by platform in the last
        // file name, while the firmware feed sits under a different folder.
        QVERIFY(KVCoreConfiguration::getUpdateInformationUrl_Mac().endsWith(
            "/Custom/Velkin/version/app-version-check-macOS.json"));
        QVERIFY(KVCoreConfiguration::getUpdateInformationUrl_Windows().endsWith(
            "/Custom/Velkin/version/app-version-check-Windows.json"));
        QVERIFY(KVCoreConfiguration::getFirmwareInformationUrl().endsWith(
            "/Keyvane/firmware/firmware-version-check.json"));
    }

    // Each row holds a brand key, the identifier expected for it and the supported devices in
    // order. The identifier cannot be derived from the key: "Stavro_Hub" gives "Lurek-Brixa",
    // while "Brixa_HW876" gives "HARNOX". Lists must not be empty, because the test takes their
    // first element.
    void everyBrand_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QStringList>("devices");
        QTest::newRow("OZ") << "KEYVANE_OZ" << "Orlenz" << QStringList{"Gm8"};
        QTest::newRow("DRELLI") << "KEYVANE_DRELLI" << "DRELLI" << QStringList{"DRELLI Vt27"};
        QTest::newRow("Fonvar") << "KEYVANE_Fonvar" << "Fonvar" << QStringList{"JQWQ48-ARA", "JQWQ48S-ARA"};
        QTest::newRow("GAVRIN") << "KEYVANE_GAVRIN" << "GAVRIN" << QStringList{"JQWQ64_GAVRIN"};
        QTest::newRow("HULMAR") << "KEYVANE_HULMAR" << "HULMAR" << QStringList{"TMZ-Y-476"};
        QTest::newRow("Q64") << "KEYVANE_Q64" << "keyvaneQ64" << QStringList{"Keyvane Q64"};
        QTest::newRow("VorskQ64TC") << "VorskQ64TC" << "VorskQ64TC" << QStringList{"Vorsk Q64 TC"};
        QTest::newRow("LP_5") << "KEYVANE_LP_5" << "KeyvaneLP-5" << QStringList{"LP-5"};
        QTest::newRow("Jm_46") << "KEYVANE_Jm_46" << "KeyvaneJm-46" << QStringList{"Jm-46"};
        QTest::newRow("Stavro") << "Stavro_Hub" << "Lurek-Brixa" << QStringList{"Brixa", "LK-E749BY6"};
        QTest::newRow("Merrow") << "Merrow_Board" << "Lurek-YR47" << QStringList{"LK-YR47", "YR48", "E742B"};
        // The name contains a trademark sign, which is outside ASCII, so its bytes are decoded
        // explicitly as UTF-8 before the comparison.
        QTest::newRow("Nevica") << "Nevica_Olbric_Interface" << "Lurek-93165"
                                << QStringList{QString::fromUtf8("Nevica\u2122 93165")};
        QTest::newRow("Mondrel") << "Mondrel_Streaming_Deck" << "Lurek-Mondrel" << QStringList{"MNQLKTZV"};
        QTest::newRow("Pembrin") << "Pembrin_Dock" << "Pembrin" << QStringList{"Pembrin Dock"};
        QTest::newRow("Quarrow") << "Quarrow_Hovant" << "Quarrow" << QStringList{"Hovant"};
        QTest::newRow("Sulvek") << "Sulvek_Dock" << "Rovana" << QStringList{"Sulvek"};
        QTest::newRow("Ferrix") << "Ferrix_Pro" << "TOVRIN"
                                << QStringList{"Ferrix Pro", "Ferrix Pro-Y6", "Ferrix Pro-KB"};
        QTest::newRow("WENDREL") << "KEYVANE_WENDREL" << "WENDREL" << QStringList{"WENDREL Zt286E"};
        QTest::newRow("WENDREL_zh_CN") << "KEYVANE_WENDREL_zh_CN" << "WENDREL_zh_CN" << QStringList{"WENDREL Zt286"};
        QTest::newRow("WENDREL_ru") << "KEYVANE_WENDREL_ru" << "WENDREL_ru" << QStringList{"WENDREL Zt286R"};
        QTest::newRow("Xalith") << "Xalith_Link" << "Xalith" << QStringList{"Jolvik One"};
        QTest::newRow("yarrick") << "yarrick_Merrow_Board" << "yarrick" << QStringList{"Vt8"};
        QTest::newRow("Zelmor") << "Zelmor_Deck" << "Zelmor" << QStringList{"PIRO", "Z-Orbit"};
        // "LP-5" is also the device of KEYVANE_LP_5, so a device name does not identify a brand;
        // the identifiers of the two still differ.
        QTest::newRow("LP4IN7") << "KEYVANE_LP4IN7" << "KEYVANE_LP4IN7" << QStringList{"LP-5"};
        QTest::newRow("Abrenna") << "KEYVANE_Abrenna" << "KEYVANE_Abrenna" << QStringList{"Vt27"};
        QTest::newRow("BORVIK") << "BORVIK_DECK" << "BORVIK_DECK" << QStringList{"UX402"};
        QTest::newRow("Cinvel") << "Cinvel_Tessaly" << "Cinvel" << QStringList{"TQ-736", "Wb5E"};
        QTest::newRow("ELVARO") << "ELVARO_DECK" << "Dovrak" << QStringList{"GW84", "NH47"};
        QTest::newRow("Fennic") << "Fennic_Controller" << "Fennic" << QStringList{"Pad Unit Y5"};
        QTest::newRow("DTX") << "DTX_ONE" << "DTX-ONE" << QStringList{"DTX-ONE", "DTX-TWO"};
        QTest::newRow("HARNOX") << "Brixa_HW876" << "HARNOX" << QStringList{"HW876"};
        QTest::newRow("IVREL") << "IVREL_Studio_Controller" << "IVREL" << QStringList{"VN-827"};
        QTest::newRow("Kavrel") << "Kavrel_Studio_Controller" << "Kavrel" << QStringList{"Q48S-R", "Wb5-R"};
        QTest::newRow("LOMENDI") << "LOMENDI" << "LOMENDI" << QStringList{"LOMENDI"};
        QTest::newRow("WENDREL_Test") << "KEYVANE_WENDREL_Test" << "WENDREL_Test"
                                      << QStringList{"Vorsk Wb5", "Vorsk Wb8", "Vorsk Wb2"};
        QTest::newRow("PELTRIX") << "PELTRIX" << "PELTRIX" << QStringList{"PELTRIX STREAM", "PELTRIXDIALY8"};
    }

    void everyBrand()
    {
        QFETCH(QString, key);
        QFETCH(QString, uuid);
        QFETCH(QStringList, devices);
        KVCoreConfiguration::setBrandKeyForTesting(key);
        QCOMPARE(KVCoreConfiguration::getSoftwareUUID(), uuid);
        QCOMPARE(KVCoreConfiguration::getSupportDevice(), devices);
        // The default device is the first supported one, so reordering a list changes the default.
        // For Ferrix_Pro it is "Ferrix Pro", not one of the two longer names.
        QCOMPARE(KVCoreConfiguration::getSupportedDefaultDevice(), devices.first());
        for (const QString &device : devices)
            QVERIFY(KVCoreConfiguration::isSupportThisDevice(device));
        QVERIFY(!KVCoreConfiguration::getSoftwareName().isEmpty());
        QVERIFY(KVCoreConfiguration::getFirmwareInformationUrl().startsWith("http://127.0.0.1/"));
    }

    // Separates two failures: a key that yields no path at all, and a known key whose path is
    // built although nothing exists there. "keyvane" belongs to the first kind because keys are
    // matched with case.
    void unknownBrand_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("hasPath");
        QTest::newRow("letter case") << "keyvane" << false;
        QTest::newRow("unknown") << "NOBODY" << false;
        QTest::newRow("no file") << "NYSTREL_CAVOLO_HOME" << true;
        QTest::newRow("no file 2") << "ORVANE" << true;
    }

    void unknownBrand()
    {
        QFETCH(QString, key);
        QFETCH(bool, hasPath);
        KVCoreConfiguration::setBrandKeyForTesting(key);
        QCOMPARE(!KVCoreConfiguration::getCoreConfigurationFilePath().isEmpty(), hasPath);
        QCOMPARE(KVCoreConfiguration::getSoftwareUUID(), QString());
        // ignoreMessage has to come before the call that logs, and the test fails if the message
        // never arrives. It covers one message, hence the second registration below for
        // isSupportThisDevice. The text must match exactly, odd grammar included.
        QTest::ignoreMessage(QtCriticalMsg, "Keyvane core configuration file is not exists.");
        QCOMPARE(KVCoreConfiguration::getSupportDevice(), QStringList());
        QTest::ignoreMessage(QtCriticalMsg, "Keyvane core configuration file is not exists.");
        QVERIFY(!KVCoreConfiguration::isSupportThisDevice("Zentari"));
        QCOMPARE(KVCoreConfiguration::getHiddenDevices(), QStringList());
        // The flag falls back to true when there is no configuration, unlike the strings and
        // lists, which come back empty.
        QCOMPARE(KVCoreConfiguration::getSplashDrawTextEnableFlags(), true);
        QCOMPARE(KVCoreConfiguration::getSoftwareName(), QString());
    }

    // These names probe the hidden list beside the supported one. Trailing blanks are significant:
    // "LK-E749B " is accepted for Stavro_Hub and "LK-E749B" is not, so trimming either the data or
    // the argument would break rows.
    void hiddenModels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("WENDREL hidden with blank") << "KEYVANE_WENDREL" << "WENDREL Zt16E " << true;
        QTest::newRow("WENDREL not zh_CN's") << "KEYVANE_WENDREL" << "WENDREL Zt16" << false;
        QTest::newRow("zh_CN hidden") << "KEYVANE_WENDREL_zh_CN" << "WENDREL Zt16" << true;
        QTest::newRow("zh_CN blank distinct") << "KEYVANE_WENDREL_zh_CN" << "WENDREL Zt16E " << false;
        QTest::newRow("Brixa blank") << "Stavro_Hub" << "LK-E749B " << true;
        QTest::newRow("Brixa no blank") << "Stavro_Hub" << "LK-E749B" << false;
        QTest::newRow("Kavrel Wb5-R") << "Kavrel_Studio_Controller" << "Wb5-R" << true;
        // Merrow_Board supports "LK-YR47", but a partial name does not match.
        QTest::newRow("YR47 nowhere") << "Merrow_Board" << "YR47" << false;
    }

    void hiddenModels()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        KVCoreConfiguration::setBrandKeyForTesting(key);
        QCOMPARE(KVCoreConfiguration::isSupportThisDevice(name), accepted);
    }

    void hiddenRowsByIdentifier()
    {
        KVCoreConfiguration::setBrandKeyForTesting("BORVIK_DECK");
        // The outer parentheses keep the preprocessor from splitting the braced list into separate
        // macro arguments at its commas. "UX27Wb5" appears with and without a trailing blank as
        // two entries, and both must survive in this order.
        QCOMPARE(KVCoreConfiguration::getHiddenDevices(),
                 (QStringList{"UX402", "UX409", "UX27Wb5", "UX39Gd4", "UX27Wb5 ", "UX37Wb8 "}));
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QCOMPARE(KVCoreConfiguration::getHiddenDevices(), (QStringList{"LP4IN7", "LP4IN7-3", "LP-5", "LP-6"}));
        KVCoreConfiguration::setBrandKeyForTesting("Merrow_Board");
        // An empty hidden list is valid: this brand still supports three devices.
        QCOMPARE(KVCoreConfiguration::getHiddenDevices(), QStringList());
    }

    void nonStringEntriesSkipped()
    {
        useCase("mixed");
        QCOMPARE(KVCoreConfiguration::getSoftwareUUID(), QString("CaseMixed"));
        // Order and duplicates are kept, so "Beta" is expected twice.
        QCOMPARE(KVCoreConfiguration::getSupportDevice(), (QStringList{"Alpha", "Beta", "Beta"}));
        QCOMPARE(KVCoreConfiguration::getSupportedDefaultDevice(), QString("Alpha"));
        // Member absent: the default.
        QCOMPARE(KVCoreConfiguration::getSplashDrawTextEnableFlags(), true);
        QCOMPARE(KVCoreConfiguration::getSoftwareName(), QString("Mixed"));
        QCOMPARE(KVCoreConfiguration::getCategory(), QString());
        // Had a skipped entry been turned into an empty string instead, the empty name would be
        // accepted here.
        QVERIFY(!KVCoreConfiguration::isSupportThisDevice(""));
    }

    void wrongTypes()
    {
        useCase("stringflag");
        // A value of the wrong type reads as false, whereas an absent member gives true in the
        // test above.
        QCOMPARE(KVCoreConfiguration::getSplashDrawTextEnableFlags(), false);
        QCOMPARE(KVCoreConfiguration::getSoftwareName(), QString());
        // Unlike in the other cases, the empty name is accepted here, and the default device is
        // empty as well.
        QVERIFY(KVCoreConfiguration::isSupportThisDevice(""));
        QCOMPARE(KVCoreConfiguration::getSupportedDefaultDevice(), QString());
    }

    // The identifier is still returned when the settings that belong to it cannot be found. Those
    // settings then take their fallbacks: empty list, empty name and true for the flag.
    void identifierWithoutBrandObject()
    {
        useCase("mismatch");
        QCOMPARE(KVCoreConfiguration::getSoftwareUUID(), QString("Ghost"));
        QCOMPARE(KVCoreConfiguration::getSupportDevice(), QStringList());
        QCOMPARE(KVCoreConfiguration::getSoftwareName(), QString());
        QCOMPARE(KVCoreConfiguration::getSplashDrawTextEnableFlags(), true);
        QVERIFY(!KVCoreConfiguration::isSupportThisDevice("Delta"));
    }

    void brokenFile()
    {
        useCase("broken");
        QCOMPARE(KVCoreConfiguration::getSoftwareUUID(), QString());
        // Registered after the identifier was read, so the message has to come from the device
        // list call. The pattern asks only for some quoted text, which leaves the wording of the
        // error open.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\".+\"$"));
        QCOMPARE(KVCoreConfiguration::getSupportDevice(), QStringList());
        QCOMPARE(KVCoreConfiguration::getSoftwareName(), QString());
        QCOMPARE(KVCoreConfiguration::getSplashDrawTextEnableFlags(), true);
    }
};

// The include that follows brings in the meta-object code for the Q_OBJECT class defined in this
// source file, so it has to stay below the class.
KV_TEST_MAIN(TestCoreConfiguration)
#include "tst_coreconfiguration.moc"
