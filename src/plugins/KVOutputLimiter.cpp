/*
 * Counts a plugin's log lines in windows, each begun by the first request after the previous one
 * has run out. log() asks hasRoom(), which rolls the window over, and leftOut() adds up what did
 * not fit. That total is reported when a new window begins, when the timer fires or on
 * destruction, and report() sets it back to zero so that no line is reported twice.
 */
#include "plugins/KVOutputLimiter.h"

#include "KVCommon/src/KVClock.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(pluginOutput, "plugin.output")
}

KVOutputLimiter::KVOutputLimiter(const QString &pluginName, QObject *parent)
    : QObject(parent), pluginName(pluginName)
{
}

KVOutputLimiter::~KVOutputLimiter()
{
    if (dropped > 0)
        report();
}

void KVOutputLimiter::startWindowIfOver()
{
    const qint64 now = KVClock::nowMs();
    if (windowStarted && now - windowStart < windowMs)
        return;
    if (dropped > 0)
        report();
    windowStarted = true;
    windowStart = now;
    logged = 0;
}

bool KVOutputLimiter::hasRoom()
{
    startWindowIfOver();
    return logged < linesPerWindow;
}

void KVOutputLimiter::log(const QString &line)
{
    if (!hasRoom()) {
        leftOut(1);
        return;
    }
    ++logged;
    qCInfo(pluginOutput).noquote() << pluginName + QLatin1String(": ") + line;
}

void KVOutputLimiter::leftOut(qint64 lines)
{
    if (lines <= 0)
        return;
    dropped += lines;
    // One timer at a time is enough: later drops only raise the total it will report.
    if (reportPending)
        return;
    // Said at the end of the window even when the plugin falls silent.
    reportPending = true;
    const qint64 left = windowStart + windowMs - KVClock::nowMs();
    KVClock::singleShot(int(qBound(qint64(0), left, qint64(windowMs))), this, [this] {
        reportPending = false;
        if (dropped > 0)
            report();
    });
}

void KVOutputLimiter::report()
{
    qCInfo(pluginOutput).noquote()
        << QStringLiteral("%1: %2 more lines of output were left out of the log").arg(pluginName).arg(dropped);
    dropped = 0;
}
