/*
 * Records log messages in two lists guarded by one mutex and searches them on request; nothing is
 * kept until recordLog() has installed the handler.
 */
#include "LogRecorder.h"

#include <QMutex>
#include <QStringList>

namespace {

QMutex logMutex;
// Entry i here and entry i in logTypes belong to the same message, so both lists change together
// under the mutex.
QStringList logLines;
QList<QtMsgType> logTypes;
QtMessageHandler previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
        logTypes << type;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void KVTest::recordLog()
{
    QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    // On a second call the handler returned is keepMessage itself; storing it would make it call
    // itself without end.
    if (previous != keepMessage)
        previousHandler = previous;
}

bool KVTest::logged(const QString &part)
{
    QMutexLocker lock(&logMutex);
    for (const QString &line : std::as_const(logLines)) {
        if (line.contains(part))
            return true;
    }
    return false;
}

QStringList KVTest::loggedOfType(QtMsgType type)
{
    QMutexLocker lock(&logMutex);
    QStringList lines;
    for (qsizetype i = 0; i < logLines.size(); ++i) {
        if (logTypes.at(i) == type)
            lines << logLines.at(i);
    }
    return lines;
}

void KVTest::clearLog()
{
    QMutexLocker lock(&logMutex);
    logLines.clear();
    logTypes.clear();
}
