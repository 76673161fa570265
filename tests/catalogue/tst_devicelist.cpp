/*
 * Checks how KVCoreConfiguration reads, seeds, prunes and extends the list of device names kept in
 * the cache database. The brand key names the table: the tests that leave it cleared work on
 * "Brightwell", the others on "KEYVANE_LP4IN7". Reading the list can also write to it, so the
 * tests compare both the returned list and the rows left in the table, and some read twice to show
 * that the second read changes nothing. Application data and the brand key are shared by the
 * tests, so they are reset around each one.
 */
#include "catalogue/KVCoreConfiguration.h"
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/QtSQLite.h"
#include "KVTest.h"

#include <QDir>

namespace {

// Inserts one row per name, in the given order. The table name cannot be a bound parameter, so it
// is quoted; the value is bound. QVERIFY returns from this helper only: after a failed insert the
// calling test is marked as failed but runs on.
void insertRows(const QString &table, const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(QtSQLite().executeSqlCmdBySetup(
            KVTest::cacheDatabase(),
            QString("INSERT INTO %1 (Device) VALUES (?)").arg(QtSQLite::quoteIdentifier(table)), {name}));
}

} // namespace

class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Rows or a saved current model from an earlier test would change the expected lists.
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
    }

    void cleanup() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    void seedsOfferedModels()
    {
        QVERIFY(KVTest::createTable("Brightwell", "Device"));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"Zentari"});
        // The read itself stored the offered model; the table was created empty.
        QCOMPARE(KVTest::tableRows("Brightwell", "Device"), QStringList{"Zentari"});
        // Current model "UnknownDevice" has no display name: nothing appended.
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"Zentari"});
        QCOMPARE(KVTest::tableRows("Brightwell", "Device"), QStringList{"Zentari"});
    }

    void hiddenCurrentModelIsAppended()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(KVTest::createTable("KEYVANE_LP4IN7", "Device"));
        // The brand offers only LP-5 by itself; LP-6 enters the list because it is the current
        // model.
        QVERIFY(Utilities::saveCurrentDevice("LP-6"));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP-6"}));
        QCOMPARE(KVTest::tableRows("KEYVANE_LP4IN7", "Device"), QStringList({"LP-5", "LP-6"}));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP-6"}));
        // The second read finds LP-6 stored and must not append it again.
        QCOMPARE(KVTest::tableRows("KEYVANE_LP4IN7", "Device"), QStringList({"LP-5", "LP-6"}));
    }

    void prunesUnacceptedNames()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(KVTest::createTable("KEYVANE_LP4IN7", "Device"));
        // Both "Gone" rows go, but both "LP-6" rows stay: pruning judges names and does not remove
        // duplicates, and the order of insertion is kept.
        insertRows("KEYVANE_LP4IN7", {"LP-6", "Gone", "LP-5", "LP-6", "Gone"});
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-6", "LP-5", "LP-6"}));
        QCOMPARE(KVTest::tableRows("KEYVANE_LP4IN7", "Device"), QStringList({"LP-6", "LP-5", "LP-6"}));
    }

    void updateList()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(KVTest::createTable("KEYVANE_LP4IN7", "Device"));
        // An empty name is refused before anything is written, so not even the offered model is
        // seeded.
        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList(""));
        QCOMPARE(KVTest::tableRows("KEYVANE_LP4IN7", "Device"), QStringList());

        // False although LP-5 ends up as the first row: it is there as the offered model, and the
        // update adds no second one.
        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList("LP-5"));
        QVERIFY(KVCoreConfiguration::updateDisplayDeviceList("LP4IN7"));
        // Both kinds of quote must reach the table unchanged.
        QVERIFY(KVCoreConfiguration::updateDisplayDeviceList("It's \"odd\""));
        QCOMPARE(KVTest::tableRows("KEYVANE_LP4IN7", "Device"),
                 QStringList({"LP-5", "LP4IN7", "It's \"odd\""}));
        // The brand does not accept the odd name: the next read drops it.
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP4IN7"}));
        QCOMPARE(KVTest::tableRows("KEYVANE_LP4IN7", "Device"), QStringList({"LP-5", "LP4IN7"}));
    }

    void failedReadKeepsRows()
    {
        // The select fails while a delete would succeed: nothing is wiped.
        QVERIFY(KVTest::createTable("Brightwell", "Name"));
        QVERIFY(QtSQLite().executeSqlCmdBySetup(KVTest::cacheDatabase(),
                                                "INSERT INTO \"Brightwell\" (Name) VALUES ('kept')"));
        // With the stored list unreadable, the answer is the offered model alone.
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"Zentari"});
        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList("New"));
        QStringList columns;
        QStringList values;
        QVERIFY(
            QtSQLite().selectByGetTable(KVTest::cacheDatabase(), "SELECT Name FROM \"Brightwell\"", columns, values));
        QCOMPARE(values, QStringList{"kept"});
    }

    void failedRewriteKeepsTheOldList()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        const QString table = "KEYVANE_LP4IN7";
        const QString quoted = QtSQLite::quoteIdentifier(table);

        // Pruning: the second removal is refused; both stale rows stay.
        QVERIFY(KVTest::createTable(table, "Device"));
        insertRows(table, {"Old-1", "Old-2", "LP-5"});
        // The trigger lets "Old-1" go and aborts on "Old-2". That "Old-1" is still there
        // afterwards shows that the removals are undone together.
        QVERIFY(QtSQLite().executeSqlCmdBySetup(
            KVTest::cacheDatabase(), QString("CREATE TRIGGER keep BEFORE DELETE ON %1 WHEN old.Device = 'Old-2' "
                                             "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                                         .arg(quoted)));
        // The returned list is pruned even though the table could not be.
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"LP-5"});
        QCOMPARE(KVTest::tableRows(table, "Device"), QStringList({"Old-1", "Old-2", "LP-5"}));
    }

    void missingDatabase()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(Utilities::saveCurrentDevice("LP4IN7-3"));
        // No table was created, so the list is built from the offered and the current model; the
        // update has nowhere to store its name and fails.
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP4IN7-3"}));
        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList("LP-6"));
    }
};

KV_TEST_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
