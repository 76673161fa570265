#include "LogRecorder.h"

#include <QMutex>
#include <QStringList>

namespace {

QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void KVTest::recordLog()
{
    QtMessageHandler previous = qInstallMessageHandler(keepMessage);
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
