/*
 * Pins the translation between device identifiers and display names in KVCoreConfiguration, in
 * both directions. The way to a display name depends on the brand key, the way back does not, and
 * several names lead to one identifier, so the two are not plain inverses. Two data tables fix the
 * single cases, and two round-trip tests show where a conversion returns to its start and where it
 * does not. The brand key is static state, cleared after each test.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVTest.h"

class TestDisplayNames : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    // An empty brand key stands for no brand set. Names are compared exactly, so case and trailing
    // blanks in the rows are part of the expected result.
    void toDisplayName_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::newRow("own model") << "" << "RASTEL" << "Zentari";
        // The fallback rows give the name used when the brand has none of its own for that model.
        QTest::newRow("Q48 fallback") << "" << "Keyvane[Q48]" << "Keyvane Q48";
        QTest::newRow("E746 fallback") << "" << "LK-E746" << "LK-E746";
        QTest::newRow("E749B fallback") << "" << "LK-E749B" << "MNQLKTZV";
        QTest::newRow("Q48 Pembrin") << "Pembrin_Dock" << "Keyvane[Q48]" << "Pembrin Dock";
        QTest::newRow("Q48 Quarrow") << "Quarrow_Hovant" << "Keyvane[Q48]" << "Hovant";
        QTest::newRow("Q48 Rovana") << "Sulvek_Dock" << "Keyvane[Q48]" << "Sulvek";
        QTest::newRow("Q48 TOVRIN") << "Ferrix_Pro" << "Keyvane[Q48]" << "Ferrix Pro";
        // This brand gets the fallback name, although the way back also accepts "Tessaly TQ-736"
        // for the same model.
        QTest::newRow("Q48 Cinvel") << "Cinvel_Tessaly" << "Keyvane[Q48]" << "Keyvane Q48";
        QTest::newRow("E746 Brixa") << "Stavro_Hub" << "LK-E746" << "Brixa";
        QTest::newRow("E746 Nevica") << "Nevica_Olbric_Interface" << "LK-E746"
                                     << QString::fromUtf8("Nevica\u2122 93165");
        // "YR47" is accepted on the way back to LK-E746, but this brand still shows the plain
        // name. The same key does change the name of LK-E749B in the next row.
        QTest::newRow("E746 YR47 unreachable") << "Merrow_Board" << "LK-E746" << "LK-E746";
        QTest::newRow("E749B Merrow") << "Merrow_Board" << "LK-E749B" << "LK-YR47";
        // An unknown identifier gives an empty name, not the identifier itself.
        QTest::newRow("unknown") << "" << "UnknownDevice" << "";
        // The empty identifier has a name, "Wb5-R". On the way back that name gives an empty
        // string, the same answer as for an unknown name.
        QTest::newRow("empty identifier") << "" << "" << "Wb5-R";
        // The trailing blank is all that tells this model's name from that of Keyvane[Q48].
        // Trimming names anywhere would merge the two.
        QTest::newRow("trailing blank") << "" << "Keyvane[Q48Y6]" << "Keyvane Q48 ";
        QTest::newRow("blank identifier") << "" << "Vorsk-Wb5 " << "Vorsk Wb5 ";
        QTest::newRow("no blank identifier") << "" << "Vorsk-Wb5" << "Vorsk Wb5";
        QTest::newRow("blank E") << "" << "Vorsk-Wb5E " << "Vorsk Wb5 E ";
        QTest::newRow("JQWQ48_O") << "" << "JQWQ48_O" << "TMZ-Y-476";
        // Converts back to E749B, as does "LK-E749B " with a trailing blank; without the blank
        // that second name is unknown.
        QTest::newRow("E749B") << "" << "E749B" << "LK-E749BY6";
        QTest::newRow("lower-case Q64") << "" << "Keyvane[Q64]" << "keyvane Q64";
        QTest::newRow("Zt16Y8") << "" << "Zt16Y8" << "WENDREL Zt16 ";
        QTest::newRow("case matters") << "" << "rastel" << "";
    }

    void toDisplayName()
    {
        QFETCH(QString, brandKey);
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        QCOMPARE(KVCoreConfiguration::getDeviceInfoName(identifier), name);
    }

    void toIdentifier_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        // Also the name shown for Keyvane[Q48] under the Ferrix_Pro brand; on the way back the
        // model FerrixPro wins.
        QTest::newRow("Ferrix Pro") << "Ferrix Pro" << "FerrixPro";
        QTest::newRow("Keyvane Q48") << "Keyvane Q48" << "Keyvane[Q48]";
        QTest::newRow("Keyvane Q48 blank") << "Keyvane Q48 " << "Keyvane[Q48Y6]";
        QTest::newRow("Pembrin Dock") << "Pembrin Dock" << "Keyvane[Q48]";
        QTest::newRow("Hovant") << "Hovant" << "Keyvane[Q48]";
        QTest::newRow("Sulvek") << "Sulvek" << "Keyvane[Q48]";
        QTest::newRow("Tessaly") << "Tessaly TQ-736" << "Keyvane[Q48]";
        // Alone this is a model of its own; with "Tessaly " in front it means Keyvane[Q48].
        QTest::newRow("TQ-736") << "TQ-736" << "TQ-736";
        QTest::newRow("Brixa") << "Brixa" << "LK-E746";
        QTest::newRow("YR47") << "YR47" << "LK-E746";
        QTest::newRow("Nevica") << QString::fromUtf8("Nevica\u2122 93165") << "LK-E746";
        QTest::newRow("LK-E746") << "LK-E746" << "LK-E746";
        QTest::newRow("LK-YR47") << "LK-YR47" << "LK-E749B";
        QTest::newRow("MNQLKTZV") << "MNQLKTZV" << "LK-E749B";
        QTest::newRow("Wb5-R") << "Wb5-R" << "";
        QTest::newRow("upper-case Q64") << "Keyvane Q64" << "";
        QTest::newRow("lower-case Q64") << "keyvane Q64" << "Keyvane[Q64]";
        // Accepted under its identifier as well as under its display name in the next row.
        QTest::newRow("JQWQ48_O") << "JQWQ48_O" << "JQWQ48_O";
        QTest::newRow("TMZ-Y-476") << "TMZ-Y-476" << "JQWQ48_O";
        QTest::newRow("LK-E749B blank") << "LK-E749B " << "E749B";
        QTest::newRow("LK-E749B") << "LK-E749B" << "";
        QTest::newRow("Vorsk Wb5 E blank") << "Vorsk Wb5 E " << "Vorsk-Wb5E ";
        QTest::newRow("Vorsk Wb5 E") << "Vorsk Wb5 E" << "Vorsk-Wb5E";
        QTest::newRow("Zentari") << "Zentari" << "RASTEL";
        QTest::newRow("unknown") << "Nothing" << "";
    }

    void toIdentifier()
    {
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        // First without a brand, as cleanup() left it, then with one that changes display names:
        // the answers must agree.
        QCOMPARE(KVCoreConfiguration::getDeviceByDeviceInfoName(name), identifier);
        // The brand plays no part.
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
        QCOMPARE(KVCoreConfiguration::getDeviceByDeviceInfoName(name), identifier);
    }

    // Under this brand the round trip does not close: Keyvane[Q48] becomes "Ferrix Pro", which
    // converts back to FerrixPro.
    void tovrinRoundTrip()
    {
        KVCoreConfiguration::setBrandKeyForTesting("Ferrix_Pro");
        const QString name = KVCoreConfiguration::getDeviceInfoName("Keyvane[Q48]");
        QCOMPARE(name, QString("Ferrix Pro"));
        QCOMPARE(KVCoreConfiguration::getDeviceByDeviceInfoName(name), QString("FerrixPro"));
    }

    // Every plain model converts back to itself.
    void plainRoundTrips()
    {
        // Holds without a brand key only; under Ferrix_Pro, Keyvane[Q48] would come back as
        // another model. Identifiers that differ just by a trailing blank, such as "Vorsk-Wb5" and
        // "Vorsk-Wb5 ", must stay apart.
        const QStringList identifiers = {
            "E749B", "Q48Y7", "Q48Y7E", "FerrixPro", "TQ-736", "PadUnitOptic48", "JolvikOne", "Vt8", "GW84",
            "JQWQ48-ARA", "Keyvane[Q48S]", "Q48S-R", "LP4IN7-3", "LP-6", "PELTRIX-STREAM", "FerrixProY6", "VN-827",
            "DTX-ONE", "HW876", "PadUnitOptic47", "Zt286", "Zt286E", "Zt286R", "Zt16", "Zt16E", "Zt16R", "Zt16Y8",
            "Zt16EY8", "Zt16RY8", "UX402", "NH47", "DRELLI_Vt27", "Abrenna_Vt27", "JQWQ48S-ARA", "Vorsk-Wb5",
            "Jm46", "RASTEL", "HESTRIC", "TIB46", "PNX74", "Vorsk-Wb5 ", "YR48", "PELTRIXDIALY8", "E742B",
            "Vorsk-Wb5E ", "Wb5E", "UX27Wb5", "UX27Wb5Y8", "DTX-TWO", "Vorsk-Wb5E", "FerrixProKB", "Vorsk-Wb8",
            "UX37Wb8Y8", "Vorsk-Wb8E", "EW_H387", "Jm-46", "GW79", "Vorsk-Wb2", "Keyvane[Q67]", "Keyvane[Q75]",
            "CAVOLO_HOME", "Keyvane[Q64]", "Vorsk-Wb7", "keyvaneQ64", "Zt297", "Z-Orbit", "LP-5", "UX409", "PIRO",
            "LP4IN7", "JQWQ64_GAVRIN", "Keyvane[Q275H]", "UX39Gd4", "VN-8261", "Keyvane[Q46H]", "Gm8",
            "Keyvane-Q58", "LOMENDI", "Keyvane[Q48Y6]", "Keyvane[Q48]", "LK-E746", "LK-E749B"};
        for (const QString &identifier : identifiers) {
            const QString name = KVCoreConfiguration::getDeviceInfoName(identifier);
            // Checked first so that a model without a name is reported by its identifier.
            QVERIFY2(!name.isEmpty(), qPrintable(identifier));
            QCOMPARE(KVCoreConfiguration::getDeviceByDeviceInfoName(name), identifier);
        }
    }
};

KV_TEST_MAIN(TestDisplayNames)
#include "tst_displaynames.moc"
