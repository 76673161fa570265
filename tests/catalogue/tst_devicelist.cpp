#include "catalogue/KVCoreConfiguration.h"
#include "KVTest.h"
#include "KVLibrary/QtSQLite.h"
#include "KVCommon/src/Utilities.h"

#include <QDir>

namespace {

QByteArray database()
{
    return (Utilities::getKeyvaneConfigPath() + "/DataCache.db").toUtf8();
}

bool createTable(const QString &table, const QString &column = "Device")
{
    return QtSQLite().executeSqlCmdBySetup(
        database(), QString("CREATE TABLE %1 (%2 TEXT)").arg(QtSQLite::quoteIdentifier(table), column));
}

void insertRows(const QString &table, const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(QtSQLite().executeSqlCmdBySetup(
            database(), QString("INSERT INTO %1 (Device) VALUES (?)").arg(QtSQLite::quoteIdentifier(table)), {name}));
}

QStringList rows(const QString &table)
{
    QStringList columns;
    QStringList values;
    if (!QtSQLite().selectByGetTable(
            database(), QString("SELECT Device FROM %1 ORDER BY rowid").arg(QtSQLite::quoteIdentifier(table)),
            columns, values))
        return {"<failed>"};
    return values;
}

} // namespace

class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
    }

    void cleanup() { KVCoreConfiguration::setBrandKeyForTesting(QString()); }

    void seedsOfferedModels()
    {
        QVERIFY(createTable("Brightwell"));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"Zentari"});
        QCOMPARE(rows("Brightwell"), QStringList{"Zentari"});
        // Current model "UnknownDevice" has no display name: nothing appended.
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"Zentari"});
        QCOMPARE(rows("Brightwell"), QStringList{"Zentari"});
    }

    void hiddenCurrentModelIsAppended()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(createTable("KEYVANE_LP4IN7"));
        QVERIFY(Utilities::saveCurrentDevice("LP-6"));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP-6"}));
        QCOMPARE(rows("KEYVANE_LP4IN7"), QStringList({"LP-5", "LP-6"}));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP-6"}));
        QCOMPARE(rows("KEYVANE_LP4IN7"), QStringList({"LP-5", "LP-6"}));
    }

    void prunesUnacceptedNames()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(createTable("KEYVANE_LP4IN7"));
        insertRows("KEYVANE_LP4IN7", {"LP-6", "Gone", "LP-5", "LP-6", "Gone"});
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-6", "LP-5", "LP-6"}));
        QCOMPARE(rows("KEYVANE_LP4IN7"), QStringList({"LP-6", "LP-5", "LP-6"}));
    }

    void updateList()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(createTable("KEYVANE_LP4IN7"));
        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList(""));
        QCOMPARE(rows("KEYVANE_LP4IN7"), QStringList());

        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList("LP-5"));
        QVERIFY(KVCoreConfiguration::updateDisplayDeviceList("LP4IN7"));
        QVERIFY(KVCoreConfiguration::updateDisplayDeviceList("It's \"odd\""));
        QCOMPARE(rows("KEYVANE_LP4IN7"), QStringList({"LP-5", "LP4IN7", "It's \"odd\""}));
        // The brand does not accept the odd name: the next read drops it.
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP4IN7"}));
        QCOMPARE(rows("KEYVANE_LP4IN7"), QStringList({"LP-5", "LP4IN7"}));
    }

    void failedReadKeepsRows()
    {
        // The select fails while a delete would succeed: nothing is wiped.
        QVERIFY(createTable("Brightwell", "Name"));
        QVERIFY(QtSQLite().executeSqlCmdBySetup(database(), "INSERT INTO \"Brightwell\" (Name) VALUES ('kept')"));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"Zentari"});
        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList("New"));
        QStringList columns;
        QStringList values;
        QVERIFY(QtSQLite().selectByGetTable(database(), "SELECT Name FROM \"Brightwell\"", columns, values));
        QCOMPARE(values, QStringList{"kept"});
    }

    void failedRewriteKeepsTheOldList()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        const QString table = "KEYVANE_LP4IN7";
        const QString quoted = QtSQLite::quoteIdentifier(table);

        // Pruning: the second removal is refused; both stale rows stay.
        QVERIFY(createTable(table));
        insertRows(table, {"Old-1", "Old-2", "LP-5"});
        QVERIFY(QtSQLite().executeSqlCmdBySetup(
            database(), QString("CREATE TRIGGER keep BEFORE DELETE ON %1 WHEN old.Device = 'Old-2' "
                                "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                            .arg(quoted)));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList{"LP-5"});
        QCOMPARE(rows(table), QStringList({"Old-1", "Old-2", "LP-5"}));
    }

    void missingDatabase()
    {
        KVCoreConfiguration::setBrandKeyForTesting("KEYVANE_LP4IN7");
        QVERIFY(Utilities::saveCurrentDevice("LP4IN7-3"));
        QCOMPARE(KVCoreConfiguration::getDisplayDeviceList(), QStringList({"LP-5", "LP4IN7-3"}));
        QVERIFY(!KVCoreConfiguration::updateDisplayDeviceList("LP-6"));
    }
};

KV_TEST_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
