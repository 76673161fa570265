/*
 * Checks how the display order of profiles is kept in SQLite tables, one table per device model
 * and one row per name. The tests go through Utilities or QtSQLite and then read the raw rows with
 * KVTest::tableRows(), because the list returned to a caller can differ from what is stored. They
 * cover seeding an empty table, rewriting, renaming and deleting, awkward characters in names, and
 * failures that must leave the old rows in place. Tables are created by the tests themselves,
 * since reading the order does not make them.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/QtSQLite.h"
#include "KVTest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kSoftware = "Brightwell";

// Adds the names one at a time without removing repeats, which lets a test store a list such as b,
// a, b that a full rewrite would have reduced.
void insertRows(const QString &table, const QStringList &names)
{
    for (const QString &name : names)
        Utilities::insertDisplayProfileItem(kSoftware, table, name);
}

} // namespace

class TestDisplayOrder : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The wipe goes first and the config folder is made afterwards, so the folder is there
        // when a test creates its table.
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
    }

    void seedingKeepsRepeats()
    {
        QVERIFY(KVTest::createTable("Keyvane[Q48]", "Profile"));
        const QStringList given = {"a", "b", "a"};
        // An empty table is filled with the given names and they are returned as they are, repeats
        // included.
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", given), given);
        QCOMPARE(KVTest::tableRows("Keyvane[Q48]", "Profile"), given);
        // Once rows exist, the given names no longer matter: "z" is neither returned nor stored.
        // The rows a, b, a are now read back as a, b, since reading drops later repeats.
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", {"z"}), QStringList({"a", "b"}));
    }

    void storedOrderWins()
    {
        QVERIFY(KVTest::createTable("Keyvane[Q48]", "Profile"));
        insertRows("Keyvane[Q48]", {"b", "a", "b"});
        // "c" is given but not stored, so it is left out. Dropping the repeated "b" affects only
        // the returned list, and the three rows stay as they were.
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", {"a", "c"}), QStringList({"b", "a"}));
        QCOMPARE(KVTest::tableRows("Keyvane[Q48]", "Profile"), QStringList({"b", "a", "b"}));
    }

    void rewriting()
    {
        QVERIFY(KVTest::createTable("Vorsk-Wb5 ", "Profile"));
        insertRows("Vorsk-Wb5 ", {"x"});
        // A rewrite replaces all the old rows, so "x" goes, and it keeps the first of each
        // repeated name: c, a, c, b is stored as c, a, b.
        Utilities::updateDisplayProfileList(kSoftware, "Vorsk-Wb5 ", {"c", "a", "c", "b"});
        QCOMPARE(KVTest::tableRows("Vorsk-Wb5 ", "Profile"), QStringList({"c", "a", "b"}));

        // An empty list clears the table. The next read then finds no rows and seeds it again,
        // here with "n".
        Utilities::updateDisplayProfileList(kSoftware, "Vorsk-Wb5 ", {});
        QCOMPARE(KVTest::tableRows("Vorsk-Wb5 ", "Profile"), QStringList());
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Vorsk-Wb5 ", {"n"}), QStringList{"n"});
        QCOMPARE(KVTest::tableRows("Vorsk-Wb5 ", "Profile"), QStringList{"n"});
    }

    void quotesInNamesAndTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("plain") << "Keyvane[Q48]";
        QTest::newRow("double quote") << "Odd\"Model";
        // Both quote characters, brackets and a semicolon must be taken as part of the table name
        // and must not end the identifier or start a second statement.
        QTest::newRow("apostrophe and brackets") << "It's [a] \"model\"; DROP TABLE x";
    }

    void quotesInNamesAndTables()
    {
        QFETCH(QString, table);
        QVERIFY(KVTest::createTable(table, "Profile"));
        const QString quoted = "Say \"hi\".kvProfile";
        const QString apostrophe = "It's mine'); DELETE FROM x; --.kvProfile";
        const QString plain = "plain.kvProfile";

        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, table, {quoted, apostrophe}),
                 QStringList({quoted, apostrophe}));
        Utilities::updateDisplayProfileList(kSoftware, table, {apostrophe, plain, quoted});
        QCOMPARE(KVTest::tableRows(table, "Profile"), QStringList({apostrophe, plain, quoted}));

        // The new name comes before the old one in the arguments. The row is changed in place, so
        // the renamed profile keeps its third position.
        Utilities::updateDisplayProfileItem(kSoftware, table, "renamed \"'.kvProfile", quoted);
        QCOMPARE(KVTest::tableRows(table, "Profile"),
                 QStringList({apostrophe, plain, "renamed \"'.kvProfile"}));

        // The name is already stored, so this makes a second row with it. The single delete that
        // follows must remove both.
        Utilities::insertDisplayProfileItem(kSoftware, table, apostrophe);
        Utilities::deleteDisplayProfileItem(kSoftware, table, apostrophe);
        QCOMPARE(KVTest::tableRows(table, "Profile"), QStringList({plain, "renamed \"'.kvProfile"}));
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, table, {}), QStringList({plain, "renamed \"'.kvProfile"}));
    }

    void softwareIdentifierAsModel()
    {
        // When the model equals the software identifier, the table of that name already holds
        // devices. The profile order then goes to the table with "Device" appended, and the device
        // row must stay untouched.
        QVERIFY(KVTest::createTable(kSoftware, "Device"));
        QVERIFY(KVTest::createTable(kSoftware + "Device", "Profile"));
        QtSQLite().executeSqlCmdBySetup(KVTest::cacheDatabase(), "INSERT INTO \"Brightwell\" (Device) VALUES (?)",
                                        {"Zentari"});

        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, kSoftware, {"p"}), QStringList{"p"});
        QCOMPARE(KVTest::tableRows(kSoftware + "Device", "Profile"), QStringList{"p"});
        QCOMPARE(KVTest::tableRows(kSoftware, "Device"), QStringList{"Zentari"});
    }

    void failedReadStoresNothing()
    {
        // No table: the query fails, the given names come back, nothing is made.
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "GW84", {"a"}), QStringList{"a"});
        // The marker entry is what tableRows() gives when its own query fails, which shows that
        // reading the order did not create the table.
        QCOMPARE(KVTest::tableRows("GW84", "Profile"), QStringList{"<failed>"});
    }

    void failedRewriteKeepsTheOldOrder_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("seeding");
        // Rewriting and seeding are separate entry points that both write a whole list, so each is
        // tried with a list that fails partway.
        QTest::newRow("rewrite") << QStringList({"x", "y"}) << false;
        QTest::newRow("seed an empty table") << QStringList() << true;
    }

    // A row the table refuses in the middle of the list: no partial list.
    void failedRewriteKeepsTheOldOrder()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, seeding);
        // The CHECK constraint rejects one value. "refused" is third of four, so "a" and "b" have
        // already been accepted when the insert fails and must be undone.
        QVERIFY(QtSQLite().executeSqlCmdBySetup(
            KVTest::cacheDatabase(), "CREATE TABLE \"Keyvane[Q48]\" (Profile TEXT CHECK (Profile <> 'refused'))"));
        insertRows("Keyvane[Q48]", stored);
        const QStringList names = {"a", "b", "refused", "c"};
        // Has to be registered before the call that logs. The test also fails if the warning never
        // appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQLite transaction failed"));
        // Seeding still returns the given names when they could not be stored, so the caller has a
        // usable order.
        if (seeding)
            QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", names), names);
        else
            Utilities::updateDisplayProfileList(kSoftware, "Keyvane[Q48]", names);
        QCOMPARE(KVTest::tableRows("Keyvane[Q48]", "Profile"), stored);

        // A valid list must go through afterwards, so the failed attempt may not leave a
        // transaction open.
        Utilities::updateDisplayProfileList(kSoftware, "Keyvane[Q48]", {"c", "a"});
        QCOMPARE(KVTest::tableRows("Keyvane[Q48]", "Profile"), QStringList({"c", "a"}));
    }

    void transactionIsAllOrNothing()
    {
        QVERIFY(KVTest::createTable("T", "Profile"));
        QtSQLite sqlite;
        const QString insert = "INSERT INTO \"T\" (Profile) VALUES (?)";
        // Each entry pairs a statement with the values bound to its placeholders, so the quotes in
        // the second value need no escaping.
        QVERIFY(sqlite.executeSqlCmdsInTransaction(KVTest::cacheDatabase(), {{insert, {"a"}}, {insert, {"b'\""}}}));
        QCOMPARE(KVTest::tableRows("T", "Profile"), QStringList({"a", "b'\""}));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQLite transaction failed"));
        // The delete and the insert succeed, then the third statement names a table that does not
        // exist. Both earlier steps must be rolled back, which brings back the two original rows.
        QVERIFY(!sqlite.executeSqlCmdsInTransaction(
            KVTest::cacheDatabase(),
            {{"DELETE FROM \"T\"", {}}, {insert, {"c"}}, {"INSERT INTO \"Missing\" VALUES (?)", {"d"}}}));
        QVERIFY(!sqlite.lastError().isEmpty());
        QCOMPARE(KVTest::tableRows("T", "Profile"), QStringList({"a", "b'\""}));

        // Nothing stays locked: a plain statement goes through afterwards.
        QVERIFY(sqlite.executeSqlCmdBySetup(KVTest::cacheDatabase(), insert, {"e"}));
        QCOMPARE(KVTest::tableRows("T", "Profile"), QStringList({"a", "b'\"", "e"}));
    }

    void failedReadWipesNothing()
    {
        // The select fails while a delete would succeed: the rows must stay.
        QVERIFY(KVTest::createTable("Keyvane[Q48]", "Name"));
        // Written with plain SQL because the table has a Name column, while the display order
        // helpers work on Profile.
        QVERIFY(QtSQLite().executeSqlCmdBySetup(KVTest::cacheDatabase(),
                                                "INSERT INTO \"Keyvane[Q48]\" (Name) VALUES (?)", {"b"}));
        // If the failed select were taken for an empty table, seeding would begin by clearing it
        // and "b" would be lost.
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", {"z"}), QStringList{"z"});
        QCOMPARE(KVTest::tableRows("Keyvane[Q48]", "Name"), QStringList{"b"});
    }
};

KV_TEST_MAIN(TestDisplayOrder)
#include "tst_displayorder.moc"
