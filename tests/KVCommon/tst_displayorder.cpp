#include "KVTest.h"
#include "KVLibrary/QtSQLite.h"
#include "KVCommon/src/Utilities.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kSoftware = "Brightwell";

QByteArray database()
{
    return (Utilities::getKeyvaneConfigPath() + "/DataCache.db").toUtf8();
}

bool createTable(const QString &table, const QString &column = "Profile")
{
    QtSQLite sqlite;
    return sqlite.executeSqlCmdBySetup(
        database(), QString("CREATE TABLE %1 (%2 TEXT)").arg(QtSQLite::quoteIdentifier(table), column));
}

QStringList rows(const QString &table, const QString &column = "Profile")
{
    QtSQLite sqlite;
    QStringList columns;
    QStringList values;
    const QString select = QString("SELECT %1 FROM %2 ORDER BY rowid").arg(column, QtSQLite::quoteIdentifier(table));
    if (!sqlite.selectByGetTable(database(), select, columns, values))
        return {"<failed>"};
    return values;
}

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
        KVTest::wipeAppData();
        QVERIFY(QDir().mkpath(Utilities::getKeyvaneConfigPath()));
    }

    void seedingKeepsRepeats()
    {
        QVERIFY(createTable("Keyvane[Q48]"));
        const QStringList given = {"a", "b", "a"};
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", given), given);
        QCOMPARE(rows("Keyvane[Q48]"), given);
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", {"z"}), QStringList({"a", "b"}));
    }

    void storedOrderWins()
    {
        QVERIFY(createTable("Keyvane[Q48]"));
        insertRows("Keyvane[Q48]", {"b", "a", "b"});
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", {"a", "c"}), QStringList({"b", "a"}));
        QCOMPARE(rows("Keyvane[Q48]"), QStringList({"b", "a", "b"}));
    }

    void rewriting()
    {
        QVERIFY(createTable("Vorsk-Wb5 "));
        insertRows("Vorsk-Wb5 ", {"x"});
        Utilities::updateDisplayProfileList(kSoftware, "Vorsk-Wb5 ", {"c", "a", "c", "b"});
        QCOMPARE(rows("Vorsk-Wb5 "), QStringList({"c", "a", "b"}));

        Utilities::updateDisplayProfileList(kSoftware, "Vorsk-Wb5 ", {});
        QCOMPARE(rows("Vorsk-Wb5 "), QStringList());
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Vorsk-Wb5 ", {"n"}), QStringList{"n"});
        QCOMPARE(rows("Vorsk-Wb5 "), QStringList{"n"});
    }

    void quotesInNamesAndTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("plain") << "Keyvane[Q48]";
        QTest::newRow("double quote") << "Odd\"Model";
        QTest::newRow("apostrophe and brackets") << "It's [a] \"model\"; DROP TABLE x";
    }

    void quotesInNamesAndTables()
    {
        QFETCH(QString, table);
        QVERIFY(createTable(table));
        const QString quoted = "Say \"hi\".kvProfile";
        const QString apostrophe = "It's mine'); DELETE FROM x; --.kvProfile";
        const QString plain = "plain.kvProfile";

        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, table, {quoted, apostrophe}),
                 QStringList({quoted, apostrophe}));
        Utilities::updateDisplayProfileList(kSoftware, table, {apostrophe, plain, quoted});
        QCOMPARE(rows(table), QStringList({apostrophe, plain, quoted}));

        Utilities::updateDisplayProfileItem(kSoftware, table, "renamed \"'.kvProfile", quoted);
        QCOMPARE(rows(table), QStringList({apostrophe, plain, "renamed \"'.kvProfile"}));

        Utilities::insertDisplayProfileItem(kSoftware, table, apostrophe);
        Utilities::deleteDisplayProfileItem(kSoftware, table, apostrophe);
        QCOMPARE(rows(table), QStringList({plain, "renamed \"'.kvProfile"}));
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, table, {}), QStringList({plain, "renamed \"'.kvProfile"}));
    }

    void softwareIdentifierAsModel()
    {
        QVERIFY(createTable(kSoftware, "Device"));
        QVERIFY(createTable(kSoftware + "Device"));
        QtSQLite().executeSqlCmdBySetup(database(), "INSERT INTO \"Brightwell\" (Device) VALUES (?)", {"Zentari"});

        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, kSoftware, {"p"}), QStringList{"p"});
        QCOMPARE(rows(kSoftware + "Device"), QStringList{"p"});
        QCOMPARE(rows(kSoftware, "Device"), QStringList{"Zentari"});
    }

    void failedReadStoresNothing()
    {
        // No table: the query fails, the given names come back, nothing is made.
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "GW84", {"a"}), QStringList{"a"});
        QCOMPARE(rows("GW84"), QStringList{"<failed>"});
    }

    void failedRewriteKeepsTheOldOrder_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("seeding");
        QTest::newRow("rewrite") << QStringList({"x", "y"}) << false;
        QTest::newRow("seed an empty table") << QStringList() << true;
    }

    // A row the table refuses in the middle of the list: no partial list.
    void failedRewriteKeepsTheOldOrder()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, seeding);
        QVERIFY(QtSQLite().executeSqlCmdBySetup(
            database(), "CREATE TABLE \"Keyvane[Q48]\" (Profile TEXT CHECK (Profile <> 'refused'))"));
        insertRows("Keyvane[Q48]", stored);
        const QStringList names = {"a", "b", "refused", "c"};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQLite transaction failed"));
        if (seeding)
            QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", names), names);
        else
            Utilities::updateDisplayProfileList(kSoftware, "Keyvane[Q48]", names);
        QCOMPARE(rows("Keyvane[Q48]"), stored);

        Utilities::updateDisplayProfileList(kSoftware, "Keyvane[Q48]", {"c", "a"});
        QCOMPARE(rows("Keyvane[Q48]"), QStringList({"c", "a"}));
    }

    void transactionIsAllOrNothing()
    {
        QVERIFY(createTable("T"));
        QtSQLite sqlite;
        const QString insert = "INSERT INTO \"T\" (Profile) VALUES (?)";
        QVERIFY(sqlite.executeSqlCmdsInTransaction(database(), {{insert, {"a"}}, {insert, {"b'\""}}}));
        QCOMPARE(rows("T"), QStringList({"a", "b'\""}));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQLite transaction failed"));
        QVERIFY(!sqlite.executeSqlCmdsInTransaction(
            database(), {{"DELETE FROM \"T\"", {}}, {insert, {"c"}}, {"INSERT INTO \"Missing\" VALUES (?)", {"d"}}}));
        QVERIFY(!sqlite.lastError().isEmpty());
        QCOMPARE(rows("T"), QStringList({"a", "b'\""}));

        // Nothing stays locked: a plain statement goes through afterwards.
        QVERIFY(sqlite.executeSqlCmdBySetup(database(), insert, {"e"}));
        QCOMPARE(rows("T"), QStringList({"a", "b'\"", "e"}));
    }

    void failedReadWipesNothing()
    {
        // The select fails while a delete would succeed: the rows must stay.
        QVERIFY(createTable("Keyvane[Q48]", "Name"));
        QVERIFY(QtSQLite().executeSqlCmdBySetup(database(), "INSERT INTO \"Keyvane[Q48]\" (Name) VALUES (?)", {"b"}));
        QCOMPARE(Utilities::getDisplayProfileList(kSoftware, "Keyvane[Q48]", {"z"}), QStringList{"z"});
        QCOMPARE(rows("Keyvane[Q48]", "Name"), QStringList{"b"});
    }
};

KV_TEST_MAIN(TestDisplayOrder)
#include "tst_displayorder.moc"
