#include "KVCommon/src/Utilities.h"

#include "KVLibrary/QtSQLite.h"

#include <QSet>

namespace {

QByteArray databasePath()
{
    return (Utilities::getKeyvaneConfigPath() + "/DataCache.db").toUtf8();
}

// The quoted name of the model's profile-order table. A table named by
// the software identifier is the device-selector table.
QString orderTable(const QString &softwareUUID, const QString &model)
{
    return QtSQLite::quoteIdentifier(model == softwareUUID ? model + "Device" : model);
}

QStringList withoutRepeats(const QStringList &names)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            unique.append(name);
        }
    }
    return unique;
}

// Replaces every row of the table by the names, all at once: when any
// statement fails the old rows stay.
bool rewriteOrder(QtSQLite &sqlite, const QString &table, const QStringList &names)
{
    // A device whose order was never stored gets its table here.
    QList<QtSQLite::Command> commands{{QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Profile TEXT)").arg(table), {}},
                                      {QStringLiteral("DELETE FROM %1").arg(table), {}}};
    const QString insert = QStringLiteral("INSERT INTO %1 (Profile) VALUES (?)").arg(table);
    for (const QString &name : names)
        commands.append({insert, {name}});
    return sqlite.executeSqlCmdsInTransaction(databasePath(), commands);
}

} // namespace

QStringList Utilities::getDisplayProfileList(const QString &softwareUUID, const QString &model,
                                             const QStringList &profiles)
{
    const QString table = orderTable(softwareUUID, model);
    QtSQLite sqlite(nullptr);
    QStringList columns;
    QStringList stored;
    const QString select = QStringLiteral("SELECT Profile FROM %1 ORDER BY rowid").arg(table);
    if (!sqlite.selectByGetTable(databasePath(), select, columns, stored)) {
        // A failed read is not an empty order: keep whatever is stored.
        return profiles;
    }
    if (!stored.isEmpty())
        return withoutRepeats(stored);
    rewriteOrder(sqlite, table, profiles);
    return profiles;
}

void Utilities::updateDisplayProfileList(const QString &softwareUUID, const QString &model,
                                         const QStringList &profiles)
{
    QtSQLite sqlite(nullptr);
    rewriteOrder(sqlite, orderTable(softwareUUID, model), withoutRepeats(profiles));
}

void Utilities::insertDisplayProfileItem(const QString &softwareUUID, const QString &model, const QString &profile)
{
    QtSQLite sqlite(nullptr);
    sqlite.executeSqlCmdByCallback(
        databasePath(),
        QStringLiteral("INSERT INTO %1 (Profile) VALUES (?)").arg(orderTable(softwareUUID, model)), {profile});
}

void Utilities::deleteDisplayProfileItem(const QString &softwareUUID, const QString &model, const QString &profile)
{
    QtSQLite sqlite(nullptr);
    sqlite.executeSqlCmdByCallback(
        databasePath(), QStringLiteral("DELETE FROM %1 WHERE Profile = ?").arg(orderTable(softwareUUID, model)),
        {profile});
}

void Utilities::updateDisplayProfileItem(const QString &softwareUUID, const QString &model, const QString &newName,
                                         const QString &oldName)
{
    QtSQLite sqlite(nullptr);
    sqlite.executeSqlCmdByCallback(
        databasePath(),
        QStringLiteral("UPDATE %1 SET Profile = ? WHERE Profile = ?").arg(orderTable(softwareUUID, model)),
        {newName, oldName});
}
