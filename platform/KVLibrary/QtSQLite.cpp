/*
 * Runs SQL on a database file through Qt's SQLite driver, giving each operation a connection under
 * a fresh name. One-shot statements and transactions go through withDatabase(), which opens,
 * works, closes and unregisters in one call. A result that must outlive the call travels in a
 * handle instead: getSQLStmt() opens it, stmtToJson() steps through it and releaseSQLStmt() ends
 * it. Qt ties a connection to the thread that made it, so these three belong on one thread. The
 * latest error text is kept in m_lastError, which these operations clear when they start.
 */
#include "KVLibrary/QtSQLite.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Qt's connection names are shared by the whole process, so the counter is too; it is atomic
// because instances may work on different threads.
QAtomicInteger<quint64> connectionCounter;
}

// An open query with the connection it runs on.
struct QtSQLiteStatement
{
    QString connection;
    // Owned by the handle; stays null when the database could not be opened.
    QSqlQuery *query = nullptr;
};

QtSQLite::QtSQLite(QObject *parent)
    : QObject(parent)
{
}

QtSQLite::~QtSQLite() = default;

QString QtSQLite::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString QtSQLite::lastError() const
{
    return m_lastError;
}

bool QtSQLite::selectByGetTable(const QByteArray &databasePath, const QString &statement,
                                QStringList &first, QStringList &second, const QVariantList &values)
{
    first.clear();
    second.clear();
    return run(databasePath, statement, values, &first, &second);
}

bool QtSQLite::executeSqlCmdByCallback(const QByteArray &databasePath, const QString &statement,
                                       const QVariantList &values)
{
    // With null lists run() skips reading rows, so only success or failure comes back.
    return run(databasePath, statement, values, nullptr, nullptr);
}

bool QtSQLite::executeSqlCmdBySetup(const QByteArray &databasePath, const QString &statement,
                                    const QVariantList &values)
{
    return run(databasePath, statement, values, nullptr, nullptr);
}

bool QtSQLite::executeSqlCmdsInTransaction(const QByteArray &databasePath, const QList<Command> &commands)
{
    const bool ok = withDatabase(databasePath, [this, &commands](QSqlDatabase &db) {
        if (!db.transaction()) {
            m_lastError = db.lastError().text();
            return false;
        }
        bool done = true;
        for (const Command &command : commands) {
            QSqlQuery query(db);
            if (!prepareAndExec(query, command.statement, command.values)) {
                done = false;
                break;
            }
        }
        // A failed commit also falls through to the rollback below; its error text is saved first,
        // while it still describes the commit.
        if (done && !db.commit()) {
            m_lastError = db.lastError().text();
            done = false;
        }
        if (!done)
            db.rollback();
        return done;
    });
    if (!ok)
        qWarning().noquote() << "SQLite transaction failed and was rolled back:" << m_lastError;
    return ok;
}

bool QtSQLite::run(const QByteArray &databasePath, const QString &statement, const QVariantList &values,
                   QStringList *first, QStringList *second)
{
    const bool ok = withDatabase(databasePath, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (!prepareAndExec(query, statement, values))
            return false;
        if (first && second && query.isSelect()) {
            // The column names are taken before the first row, so a SELECT that finds nothing
            // still fills first and leaves second empty.
            const QSqlRecord record = query.record();
            for (int c = 0; c < record.count(); ++c)
                first->append(record.fieldName(c));
            // Cells are laid out flat: with 3 columns, row 2, column 1 (both from 0) lands at
            // index 2 * 3 + 1 = 7. A NULL becomes an empty string.
            while (query.next()) {
                for (int c = 0; c < record.count(); ++c)
                    second->append(query.value(c).toString());
            }
            // next() returns false both at the end and on an error; only lastError() tells a
            // complete result from one cut short.
            if (query.lastError().isValid()) {
                m_lastError = query.lastError().text();
                return false;
            }
        }
        return true;
    });
    if (!ok)
        qWarning().noquote() << "SQLite statement failed:" << m_lastError;
    return ok;
}

bool QtSQLite::withDatabase(const QByteArray &databasePath, const std::function<bool(QSqlDatabase &)> &work)
{
    m_lastError.clear();
    const QString connection = QStringLiteral("KVLibrary-sqlite-%1").arg(++connectionCounter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QString::fromUtf8(databasePath));
        // Waits up to 3000 ms for another connection's lock before the statement fails as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
        if (!db.open()) {
            m_lastError = db.lastError().text();
        } else {
            ok = work(db);
            db.close();
        }
    }
    // Must come after the block above: Qt wants no QSqlDatabase or query still using the
    // connection when it is removed. The queries made inside work are gone by then as well.
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool QtSQLite::prepareAndExec(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (!query.prepare(statement)) {
        m_lastError = query.lastError().text();
        return false;
    }
    // Values fill the placeholders by position, so their order must match the order of the
    // question marks.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

QtSQLiteStatement *QtSQLite::getSQLStmt(const QByteArray &databasePath, const QString &statement,
                                        const QVariantList &values)
{
    m_lastError.clear();
    auto *handle = new QtSQLiteStatement;
    handle->connection = QStringLiteral("KVLibrary-sqlite-%1").arg(++connectionCounter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), handle->connection);
        db.setDatabaseName(QString::fromUtf8(databasePath));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
        if (!db.open()) {
            m_lastError = db.lastError().text();
        } else {
            handle->query = new QSqlQuery(db);
            // Rows can only be read onwards, which is all stmtToJson() needs and spares Qt from
            // caching them.
            handle->query->setForwardOnly(true);
            if (!handle->query->prepare(statement)) {
                m_lastError = handle->query->lastError().text();
            } else {
                for (const QVariant &value : values)
                    handle->query->addBindValue(value);
                if (!handle->query->exec())
                    m_lastError = handle->query->lastError().text();
            }
        }
    }
    // The error text doubles as the success flag here, which is why it is cleared at the top.
    if (m_lastError.isEmpty())
        return handle;
    qWarning().noquote() << "SQLite query failed:" << m_lastError;
    // Copes with a handle at any stage, whether its query was never made, not prepared or not run.
    releaseSQLStmt(handle);
    return nullptr;
}

QJsonObject QtSQLite::stmtToJson(QtSQLiteStatement *statement)
{
    QJsonObject row;
    // A fresh query stands before its first row, so the first call yields row one and each later
    // call moves on by one.
    if (!statement || !statement->query || !statement->query->next())
        return row;
    const QSqlRecord record = statement->query->record();
    for (int c = 0; c < record.count(); ++c) {
        const QVariant value = statement->query->value(c);
        // Tested before the type switch, which would otherwise turn a NULL into 0 or an empty
        // string.
        if (value.isNull()) {
            row.insert(record.fieldName(c), QJsonValue());
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            row.insert(record.fieldName(c), value.toLongLong());
            break;
        case QMetaType::Double:
            row.insert(record.fieldName(c), value.toDouble());
            break;
        default:
            row.insert(record.fieldName(c), value.toString());
            break;
        }
    }
    return row;
}

void QtSQLite::releaseSQLStmt(QtSQLiteStatement *statement)
{
    if (!statement)
        return;
    // Copied out because the name is needed after the handle is deleted. The query goes first,
    // since it must not outlive its connection.
    const QString connection = statement->connection;
    delete statement->query;
    delete statement;
    {
        // The false keeps Qt from reopening a connection that is closed, as after a failed open.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}
