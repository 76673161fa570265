/*
 * Keeps the device chooser's list in a SQLite table per brand and repairs it whenever it is read.
 * Both public methods go through displayDeviceList, which seeds an empty table, drops names the
 * brand no longer supports and adds the current device. So even the plain getter may write to the
 * database, and an update checks its name against the repaired list.
 */
#include "catalogue/KVCoreConfiguration.h"

#include "KVCommon/src/Utilities.h"
#include "KVLibrary/QtSQLite.h"

namespace {

QByteArray databasePath()
{
    return (Utilities::getKeyvaneConfigPath() + "/DataCache.db").toUtf8();
}

// The brand's table, named by the software identifier.
QString deviceTable()
{
    return QtSQLite::quoteIdentifier(KVCoreConfiguration::getSoftwareUUID());
}

bool insertDevice(QtSQLite &sqlite, const QString &name)
{
    // SQLite cannot bind a table name, so the quoted identifier goes into the statement text while
    // the device name is passed as a parameter.
    return sqlite.executeSqlCmdBySetup(databasePath(),
                                       QStringLiteral("INSERT INTO %1 (Device) VALUES (?)").arg(deviceTable()),
                                       {name});
}

// The list with its repairs; `readable` tells whether the stored rows could
// be read. Nothing is written when they could not.
QStringList displayDeviceList(bool *readable)
{
    const QStringList offered = KVCoreConfiguration::getSupportDevice();
    const QString table = deviceTable();
    const QByteArray path = databasePath();
    QtSQLite sqlite(nullptr);

    QStringList columns;
    QStringList stored;
    *readable = sqlite.selectByGetTable(path, QStringLiteral("SELECT Device FROM %1 ORDER BY rowid").arg(table),
                                        columns, stored);
    QStringList result;
    if (!*readable) {
        // The caller still gets a usable list from the brand file, and the false flag keeps the
        // later steps from writing.
        result = offered;
    } else if (stored.isEmpty()) {
        // Seeded in one transaction: a failure leaves the table as it was.
        QList<QtSQLite::Command> commands{{QStringLiteral("DELETE FROM %1").arg(table), {}}};
        for (const QString &name : offered)
            commands.append({QStringLiteral("INSERT INTO %1 (Device) VALUES (?)").arg(table), {name}});
        sqlite.executeSqlCmdsInTransaction(path, commands);
        result = offered;
    } else {
        // Removals are gathered first and sent as one transaction. The result is filtered in the
        // loop, so an unsupported name stays out of it even if the delete fails.
        QList<QtSQLite::Command> removals;
        for (const QString &name : stored) {
            if (KVCoreConfiguration::isSupportThisDevice(name))
                result.append(name);
            else
                removals.append({QStringLiteral("DELETE FROM %1 WHERE Device = ?").arg(table), {name}});
        }
        if (!removals.isEmpty())
            sqlite.executeSqlCmdsInTransaction(path, removals);
    }

    // The current device is held as an identifier, while the list holds display names, so it is
    // converted before the comparison.
    const QString current = KVCoreConfiguration::getDeviceInfoName(Utilities::getCurrentDevice());
    if (KVCoreConfiguration::isSupportThisDevice(current) && !result.contains(current, Qt::CaseSensitive)) {
        result.append(current);
        // On an unreadable table the device is added to the returned list only.
        if (*readable)
            insertDevice(sqlite, current);
    }
    return result;
}

} // namespace

QStringList KVCoreConfiguration::getDisplayDeviceList()
{
    bool readable = false;
    return displayDeviceList(&readable);
}

bool KVCoreConfiguration::updateDisplayDeviceList(const QString &name)
{
    if (name.isEmpty())
        return false;
    bool readable = false;
    const QStringList list = displayDeviceList(&readable);
    // The list already includes the repairs, so a name this same call has just added as the
    // current device also counts as listed and gives false.
    if (!readable || list.contains(name, Qt::CaseSensitive))
        return false;
    QtSQLite sqlite(nullptr);
    return insertDevice(sqlite, name);
}
