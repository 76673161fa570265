#include "QtSQLite.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
QAtomicInteger<quint64> connectionCounter;
}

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
    return run(databasePath, statement, values, nullptr, nullptr);
}

bool QtSQLite::executeSqlCmdBySetup(const QByteArray &databasePath, const QString &statement,
                                    const QVariantList &values)
{
    return run(databasePath, statement, values, nullptr, nullptr);
}

bool QtSQLite::run(const QByteArray &databasePath, const QString &statement, const QVariantList &values,
                   QStringList *first, QStringList *second)
{
    m_lastError.clear();
    const QString connection = QStringLiteral("KVLibrary-sqlite-%1").arg(++connectionCounter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QString::fromUtf8(databasePath));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
        if (!db.open()) {
            m_lastError = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.prepare(statement)) {
                m_lastError = query.lastError().text();
            } else {
                for (const QVariant &value : values)
                    query.addBindValue(value);
                if (!query.exec()) {
                    m_lastError = query.lastError().text();
                } else {
                    ok = true;
                    if (first && second && query.isSelect()) {
                        const QSqlRecord record = query.record();
                        for (int c = 0; c < record.count(); ++c)
                            first->append(record.fieldName(c));
                        while (query.next()) {
                            for (int c = 0; c < record.count(); ++c)
                                second->append(query.value(c).toString());
                        }
                        if (query.lastError().isValid()) {
                            m_lastError = query.lastError().text();
                            ok = false;
                        }
                    }
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok)
        qWarning().noquote() << "SQLite statement failed:" << m_lastError;
    return ok;
}
