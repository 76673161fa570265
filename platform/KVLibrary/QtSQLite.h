#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QSqlDatabase;
class QSqlQuery;

// A SQLite database reached by file path. Every call opens the file, runs its
// statement (or its transaction) and closes it again, so what it changed is
// persistent when the call returns. Values are always bound parameters ("?"
// placeholders); table and column names go through quoteIdentifier().
struct QtSQLiteStatement;

class QtSQLite : public QObject
{
    Q_OBJECT
public:
    explicit QtSQLite(QObject *parent = nullptr);
    ~QtSQLite() override;

    // Runs a query. `first` receives the column names, `second` every cell as
    // text, row after row. Returns false when the statement failed, which is
    // not the same as an empty result (true with both lists empty).
    bool selectByGetTable(const QByteArray &databasePath, const QString &statement,
                          QStringList &first, QStringList &second,
                          const QVariantList &values = {});

    // Run one changing statement; false when it failed.
    bool executeSqlCmdByCallback(const QByteArray &databasePath, const QString &statement,
                                 const QVariantList &values = {});
    bool executeSqlCmdBySetup(const QByteArray &databasePath, const QString &statement,
                              const QVariantList &values = {});

    // A changing statement with its bound values.
    struct Command
    {
        QString statement;
        QVariantList values;
    };
    // Runs the statements in order in one transaction: either all of them
    // take effect or, when one fails, none does. False when one failed.
    bool executeSqlCmdsInTransaction(const QByteArray &databasePath, const QList<Command> &commands);

    // Runs a query and keeps its result open for stmtToJson; null (and a
    // logged error) when it fails. Every handle goes back through releaseSQLStmt.
    QtSQLiteStatement *getSQLStmt(const QByteArray &databasePath, const QString &statement,
                                  const QVariantList &values = {});
    // The next row of the query as {column name: value} (text as strings,
    // integers as numbers); an empty object when there is no further row.
    QJsonObject stmtToJson(QtSQLiteStatement *statement);
    // Finishes the query and closes its database.
    void releaseSQLStmt(QtSQLiteStatement *statement);

    // A name quoted as an SQL identifier: "na""me".
    static QString quoteIdentifier(const QString &name);

    QString lastError() const;

private:
    bool run(const QByteArray &databasePath, const QString &statement, const QVariantList &values,
             QStringList *first, QStringList *second);
    // Opens a connection of its own, runs the work on it and closes it;
    // false when the database cannot be opened or the work fails.
    bool withDatabase(const QByteArray &databasePath, const std::function<bool(QSqlDatabase &)> &work);
    // Prepares, binds the values in order and runs; keeps the error text.
    bool prepareAndExec(QSqlQuery &query, const QString &statement, const QVariantList &values);

    QString m_lastError;
};
