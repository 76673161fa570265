/*
 * Checks the way from a USB vendor and product ID to a model, and the facts looked up for a model
 * by its name. An identification row lists candidates in order, and the active brand key decides
 * which of them getDeviceByVidPid() returns, or UnknownDevice when it accepts none. A separate
 * table of pairs filters hot-plugged devices and differs from the rows in both directions.
 * Supported names, catalogue records, grid sizes and packet sizes are checked by model name. The
 * brand key is shared state, so a test that needs one sets it before the lookup and cleanup()
 * takes it back.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/ModelTables.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"

#include <QJsonDocument>
#include <QSet>

namespace {

using PairSet = QSet<QPair<int, int>>;

// A set drops repeated pairs, so tableCounts() can show that the rows are unique by comparing this
// set's size with the number of rows.
PairSet identificationPairs()
{
    PairSet pairs;
    for (const ModelTables::IdentificationRow &row : ModelTables::identificationRows())
        pairs.insert({row.vendorId, row.productId});
    return pairs;
}

PairSet hotPlugPairs()
{
    PairSet pairs;
    for (const ModelTables::UsbPair &pair : ModelTables::hotPlugPairs())
        pairs.insert({pair.vendorId, pair.productId});
    return pairs;
}

} // namespace

class TestModelIdentification : public QObject
{
    Q_OBJECT

private slots:
    // Puts the brand key back after every test and data row; a key left set would change names and
    // device lookups in whatever runs next.
    void cleanup() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    void tableCounts()
    {
        const auto &rows = ModelTables::identificationRows();
        QCOMPARE(rows.size(), 74);
        QCOMPARE(identificationPairs().size(), 74);
        int places = 0;
        QSet<QString> models;
        for (const auto &row : rows) {
            // An empty candidate list would leave a known pair without a model to choose from; six
            // is the longest list, in the row of 0x1200/0x2005.
            QVERIFY(!row.candidates.isEmpty() && row.candidates.size() <= 6);
            places += row.candidates.size();
            for (const QString &candidate : row.candidates)
                models.insert(candidate);
        }
        // 87 places hold 84 names because Jm-46 is a candidate in three rows and LK-E749B in two:
        // 87 - 2 - 1 = 84.
        QCOMPARE(places, 87);
        QCOMPARE(models.size(), 84);

        QCOMPARE(ModelTables::hotPlugPairs().size(), 98);
        QCOMPARE(hotPlugPairs().size(), 98);

        const QStringList &supported = ModelTables::supportedModels();
        QCOMPARE(supported.size(), 138);
        QCOMPARE(QSet<QString>(supported.begin(), supported.end()).size(), 138);
        // Every candidate is supported and has a display name.
        for (const QString &model : models) {
            QVERIFY2(supported.contains(model), qPrintable(model));
            QVERIFY2(!KVCoreConfiguration::getDeviceInfoName(model).isEmpty(), qPrintable(model));
        }
    }

    void pairTablesDiffer()
    {
        const PairSet known = identificationPairs();
        const PairSet accepted = hotPlugPairs();
        // These five pairs have an identification row but are not let through by the hot-plug
        // filter, so 74 - 5 = 69 pairs are in both tables.
        const PairSet refused{{0x0010, 0x0001}, {0x0D00, 0x1000}, {0x1000, 0x3000},
                                            {0x1500, 0x3000}, {0x1500, 0x3001}};
        // subtract() changes the set it is called on, so both differences work on copies; known is
        // needed whole again for the second one.
        QCOMPARE(PairSet(known).subtract(accepted), refused);
        const PairSet unidentified = PairSet(accepted).subtract(known);
        // 98 - 69 = 29 pairs pass the filter without a row, and each must give UnknownDevice.
        QCOMPARE(unidentified.size(), 29);
        for (const auto &pair : unidentified)
            QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(pair.first, pair.second), QString("UnknownDevice"));
    }

    void candidatesInOrder_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("Q48") << 0x0483 << 0x5750 << QStringList{"Keyvane[Q48]", "LK-E746"};
        QTest::newRow("keyboard family") << 0x1200 << 0x2005
                                         << QStringList{"Jm46", "RASTEL", "PNX74", "TIB46", "HESTRIC", "Jm-46"};
        QTest::newRow("empty identifier") << 0x1100 << 0x1001 << QStringList{"", "Jm-46"};
        QTest::newRow("trailing blank") << 0x6603 << 0x1002 << QStringList{"Vorsk-Wb5 "};
        QTest::newRow("trailing blank E") << 0x6603 << 0x1003 << QStringList{"Vorsk-Wb5E "};
        QTest::newRow("no blank") << 0x6602 << 0x1000 << QStringList{"Vorsk-Wb5", "Jm-46"};
        QTest::newRow("last row") << 0xA8A4 << 0x2255 << QStringList{"Keyvane-Q58"};
    }

    // The lists are compared with their order, since getDeviceByVidPid() takes the first candidate
    // the brand accepts: for 0x0483/0x5750 that is Keyvane[Q48] under Pembrin_Dock but LK-E746
    // under Stavro_Hub.
    void candidatesInOrder()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QStringList, candidates);
        const auto *row = ModelTables::findIdentificationRow(vid, pid);
        QVERIFY(row);
        QCOMPARE(row->candidates, candidates);
    }

    void getDeviceByVidPid_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("model");
        // Jm46 comes first in the row of this pair but the brand doesn't accept it, so the second
        // candidate is the answer.
        QTest::newRow("own model after refused first") << "" << 0x1200 << 0x2005 << "RASTEL";
        // The pair has a row with two candidates; a brand that accepts neither gets UnknownDevice,
        // the same answer as for a pair with no row.
        QTest::newRow("not offered") << "" << 0x0483 << 0x5750 << "UnknownDevice";
        QTest::newRow("swapped ids") << "" << 0x5750 << 0x0483 << "UnknownDevice";
        QTest::newRow("no row") << "" << 0x6603 << 0x1000 << "UnknownDevice";
        // 0x11200 has 0x1200 in its low 16 bits; the whole int is compared, so nothing matches.
        QTest::newRow("high bits count") << "" << 0x10000 + 0x1200 << 0x2005 << "UnknownDevice";
        QTest::newRow("Pembrin first candidate") << "Pembrin_Dock" << 0x0483 << 0x5750 << "Keyvane[Q48]";
        QTest::newRow("TOVRIN first candidate") << "Ferrix_Pro" << 0x0483 << 0x5750 << "Keyvane[Q48]";
        QTest::newRow("TOVRIN own model") << "Ferrix_Pro" << 0x0E00 << 0x1000 << "FerrixPro";
        QTest::newRow("Brixa second candidate") << "Stavro_Hub" << 0x0483 << 0x5750 << "LK-E746";
        QTest::newRow("Brixa E749B") << "Stavro_Hub" << 0x1500 << 0x1000 << "E749B";
        QTest::newRow("Kavrel empty identifier") << "Kavrel_Studio_Controller" << 0x1100 << 0x1001 << "";
        QTest::newRow("Kavrel Q48S-R") << "Kavrel_Studio_Controller" << 0x1100 << 0x1000 << "Q48S-R";
        // The model is the sixth of six candidates, so the search goes on past five refused ones.
        QTest::newRow("Jm-46 last candidate") << "KEYVANE_Jm_46" << 0x1200 << 0x2005 << "Jm-46";
        QTest::newRow("Jm-46 after empty") << "KEYVANE_Jm_46" << 0x1100 << 0x1001 << "Jm-46";
        QTest::newRow("Jm-46 after Wb5") << "KEYVANE_Jm_46" << 0x6602 << 0x1000 << "Jm-46";
        QTest::newRow("Wb5 without blank") << "KEYVANE_WENDREL_Test" << 0x6602 << 0x1000 << "Vorsk-Wb5";
        // The brand accepts Vorsk-Wb5 but not the identifier with a blank at its end, so the two
        // must not be merged by trimming.
        QTest::newRow("Wb5 with blank not offered") << "KEYVANE_WENDREL_Test" << 0x6603 << 0x1002
                                                    << "UnknownDevice";
        // The lookup doesn't ask the hot-plug filter: this pair is one of the five refused ones
        // and still finds its model.
        QTest::newRow("filter refuses, table knows") << "PELTRIX" << 0x1000 << 0x3000 << "PELTRIXDIALY8";
        QTest::newRow("DRELLI") << "KEYVANE_DRELLI" << 0x0600 << 0x1000 << "DRELLI_Vt27";
        QTest::newRow("Abrenna second") << "KEYVANE_Abrenna" << 0x0600 << 0x1000 << "Abrenna_Vt27";
        QTest::newRow("brand without file") << "ORVANE" << 0x1200 << 0x2005 << "UnknownDevice";
    }

    void getDeviceByVidPid()
    {
        QFETCH(QString, brandKey);
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, model);
        // The key has to be set first, because the lookup chooses among the candidates by the
        // brand active at the time of the call.
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        QCOMPARE(KVCoreConfiguration::getDeviceByVidPid(vid, pid), model);
    }

    void hotPlugFilter_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Q48") << 0x0483 << 0x5750 << true;
        QTest::newRow("lamp control") << 0x6603 << 0x0001 << true;
        QTest::newRow("accepted without row") << 0x6603 << 0x1000 << true;
        QTest::newRow("last pair") << 0xA8A4 << 0x2255 << true;
        QTest::newRow("vendor only in filter") << 0x1600 << 0x3000 << true;
        QTest::newRow("known but refused") << 0x0D00 << 0x1000 << false;
        QTest::newRow("LOMENDI refused") << 0x0010 << 0x0001 << false;
        QTest::newRow("swapped") << 0x5750 << 0x0483 << false;
        // 0x10483 would equal the vendor ID 0x0483 if it were cut to 16 bits; it must be refused.
        QTest::newRow("high bits") << 0x10483 << 0x5750 << false;
        QTest::newRow("zero") << 0 << 0 << false;
    }

    void hotPlugFilter()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(bool, accepted);
        // This overload looks at the ID pair and is the hot-plug filter; the overload with a
        // string, tested below, looks at the model name.
        QCOMPARE(Utilities::isSoftwareSupportDevice(vid, pid), accepted);
    }

    void supportedModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("supported");
        QTest::newRow("Q48") << "Keyvane[Q48]" << true;
        QTest::newRow("other case") << "keyvane[q48]" << false;
        QTest::newRow("empty identifier") << "" << true;
        QTest::newRow("unknown") << "UnknownDevice" << false;
        QTest::newRow("trailing blank") << "Vorsk-Wb5 " << true;
        // One blank belongs to the name and two don't match, so the input is neither trimmed nor
        // shortened.
        QTest::newRow("two blanks") << "Vorsk-Wb5  " << false;
        // Supported but not a candidate in any identification row, so no USB pair in that table
        // leads to it.
        QTest::newRow("never identified") << "BQN_V3_6_8" << true;
        QTest::newRow("case of Q64") << "KeyvaneQ64" << false;
    }

    void supportedModel()
    {
        QFETCH(QString, model);
        QFETCH(bool, supported);
        QCOMPARE(Utilities::isSoftwareSupportDevice(model), supported);
    }

    void lampControl_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("lamp");
        QTest::newRow("lamp") << 0x6603 << 0x0001 << true;
        QTest::newRow("other product") << 0x6603 << 0x1001 << false;
        QTest::newRow("swapped") << 0x0001 << 0x6603 << false;
        QTest::newRow("high bits") << 0x16603 << 0x0001 << false;
    }

    void lampControl()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(bool, lamp);
        QCOMPARE(Utilities::isLampControlDevice(vid, pid), lamp);
    }

    // 83 is one less than the 84 identifiable models: LOMENDI has an identification row but no
    // record.
    void catalogueRecordCount()
    {
        const auto &records = ModelTables::catalogueRecords();
        QCOMPARE(records.size(), 83);
        QSet<QString> models;
        for (const auto &record : records)
            models.insert(record.model);
        QCOMPARE(models.size(), 83);
    }

    void catalogueRecord_data()
    {
        QTest::addColumn<QString>("brandKey");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QSize>("size");
        // The size query gives this invalid size when there is no usable grid, whether the record
        // is missing or holds zeros.
        const QSize none(-1, -1);
        QTest::newRow("unknown") << "" << "UnknownDevice" << QByteArray("{}") << none;
        QTest::newRow("LOMENDI") << "" << "LOMENDI" << QByteArray("{}") << none;
        QTest::newRow("not in records") << "" << "Q48Y8" << QByteArray("{}") << none;
        // The record exists and reports its zeros as they are, while the size query turns 0 x 0
        // into the invalid size.
        QTest::newRow("0 x 0") << "" << "Keyvane[Q75]"
                               << QByteArray(R"({"name":"Keyvane Q75","size":{"columns":0,"rows":0},"type":0})")
                               << none;
        QTest::newRow("empty identifier") << "" << ""
                                          << QByteArray(R"({"name":"Wb5-R","size":{"columns":4,"rows":3},"type":0})")
                                          << QSize(4, 3);
        QTest::newRow("trailing blank") << "" << "Vorsk-Wb5 "
                                        << QByteArray(R"({"name":"Vorsk Wb5 ","size":{"columns":4,"rows":3},"type":0})")
                                        << QSize(4, 3);
        QTest::newRow("no blank") << "" << "Vorsk-Wb5"
                                  << QByteArray(R"({"name":"Vorsk Wb5","size":{"columns":4,"rows":3},"type":0})")
                                  << QSize(4, 3);
        QTest::newRow("Q48 own brand") << "" << "Keyvane[Q48]"
                                       << QByteArray(R"({"name":"Keyvane Q48","size":{"columns":5,"rows":3},"type":0})")
                                       << QSize(5, 3);
        // The brand changes the name inside the record and nothing else: the grid stays 5 x 3, but
        // Ferrix Pro replaces Keyvane Q48.
        QTest::newRow("Q48 TOVRIN") << "Ferrix_Pro" << "Keyvane[Q48]"
                                    << QByteArray(R"({"name":"Ferrix Pro","size":{"columns":5,"rows":3},"type":0})")
                                    << QSize(5, 3);
        // The name in the record differs from what getDeviceInfoName() gives for this model, which
        // is Zentari in tst_modeltables.cpp.
        QTest::newRow("RASTEL fixed name") << "" << "RASTEL"
                                           << QByteArray(R"({"name":"RASTEL","size":{"columns":4,"rows":3},"type":0})")
                                           << QSize(4, 3);
        QTest::newRow("HESTRIC fixed name")
            << "" << "HESTRIC" << QByteArray(R"({"name":"HESTRIC","size":{"columns":4,"rows":3},"type":0})")
            << QSize(4, 3);
        // The record says 5 columns and getDeviceInfoSize() says 6, so the two are separate
        // answers and one can't be replaced by the other.
        QTest::newRow("E749B record and size differ")
            << "" << "E749B" << QByteArray(R"({"name":"LK-E749BY6","size":{"columns":5,"rows":3},"type":0})")
            << QSize(6, 3);
        QTest::newRow("Wb7 record and size differ")
            << "" << "Vorsk-Wb7" << QByteArray(R"({"name":"Vorsk Wb7","size":{"columns":3,"rows":5},"type":0})")
            << QSize(3, 6);
        QTest::newRow("Jm-46") << "" << "Jm-46"
                               << QByteArray(R"({"name":"Jm-46","size":{"columns":2,"rows":3},"type":0})")
                               << QSize(2, 3);
        QTest::newRow("Wb2") << "" << "Vorsk-Wb2"
                             << QByteArray(R"({"name":"Vorsk Wb2","size":{"columns":6,"rows":3},"type":0})")
                             << QSize(6, 3);
    }

    void catalogueRecord()
    {
        QFETCH(QString, brandKey);
        QFETCH(QString, model);
        QFETCH(QByteArray, record);
        QFETCH(QSize, size);
        KVCoreConfiguration::setBrandKeyForTesting(brandKey);
        // QJsonObject keeps its keys sorted, so the compact text has one fixed form and can be
        // compared byte by byte; a missing record gives {}.
        QCOMPARE(QJsonDocument(KVCoreConfiguration::getDeviceInfo(model)).toJson(QJsonDocument::Compact), record);
        QCOMPARE(KVCoreConfiguration::getDeviceInfoSize(model), size);
    }

    void packetSize_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("lessOne");
        QTest::addColumn<int>("size");
        QTest::newRow("65") << "Keyvane[Q48]" << true << 64 << 65;
        QTest::newRow("65 last") << "Keyvane-Q58" << true << 64 << 65;
        QTest::newRow("513") << "Keyvane[Q48S]" << true << 512 << 513;
        QTest::newRow("513 lower-case") << "keyvaneQ64" << true << 512 << 513;
        QTest::newRow("513 brackets") << "Keyvane[Q64]" << true << 512 << 513;
        QTest::newRow("1025") << "Vorsk-Wb5" << true << 1024 << 1025;
        QTest::newRow("1025 blank") << "Vorsk-Wb5 " << true << 1024 << 1025;
        QTest::newRow("1025 blank E") << "Vorsk-Wb5E " << true << 1024 << 1025;
        QTest::newRow("empty identifier") << "" << true << 1024 << 1025;
        QTest::newRow("1025 last") << "CAVOLO_HOME" << true << 1024 << 1025;
        QTest::newRow("other case") << "KeyvaneQ64" << false << -7 << -8;
        QTest::newRow("LOMENDI") << "LOMENDI" << false << -7 << -8;
        QTest::newRow("NV8796") << "NV8796" << false << -7 << -8;
        QTest::newRow("unknown") << "UnknownDevice" << false << -7 << -8;
    }

    void packetSize()
    {
        QFETCH(QString, model);
        QFETCH(bool, known);
        QFETCH(int, lessOne);
        QFETCH(int, size);
        // Two different start values that no packet size uses: rows with known = false expect to
        // find them again, which shows that a failed lookup leaves both outputs alone.
        int first = -7;
        int second = -8;
        QCOMPARE(Utilities::getDevicePacketSize(model, first, second), known);
        QCOMPARE(first, lessOne);
        QCOMPARE(second, size);
    }

    void packetSizeCount()
    {
        // Every supported model but two has a packet size.
        int known = 0;
        QMap<int, int> bySize;
        for (const QString &model : ModelTables::supportedModels()) {
            int lessOne = 0;
            int size = 0;
            if (Utilities::getDevicePacketSize(model, lessOne, size)) {
                ++known;
                ++bySize[size];
                QCOMPARE(lessOne, size - 1);
            }
        }
        // 138 supported models less LOMENDI and NV8796 make 136, which is also 4 + 93 + 39 in the
        // next check. Being supported is therefore no promise of a packet size.
        QCOMPARE(known, 136);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // commas inside the braces.
        QCOMPARE(bySize, (QMap<int, int>{{65, 4}, {513, 93}, {1025, 39}}));
    }
};

KV_TEST_MAIN(TestModelIdentification)
#include "tst_modelidentification.moc"
