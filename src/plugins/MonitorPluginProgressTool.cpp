/*
 * Runs a loop on its own thread that makes one pass at once and another after each wake, whether
 * from the timer or from onWakeupThread. A pass only emits a signal for each crashed plugin and
 * leaves the restart to the receiver. isQuitThread, guarded by waitMutex, is how quitThread ends
 * the loop.
 */
#include "plugins/MonitorPluginProgressTool.h"

#include "KVCommon/src/KVTimer.h"
#include "plugins/KVPluginManager.h"

#include <QMutexLocker>

namespace {
constexpr int kPassIntervalMs = 60000;
}

MonitorPluginProgressTool *MonitorPluginProgressTool::instancePointer = nullptr;

MonitorPluginProgressTool::MonitorPluginProgressTool(QObject *parent)
    : QThread(parent)
    , timer(new KVTimer(this))
{
    timer->setInterval(kPassIntervalMs);
    connect(timer, &KVTimer::timeout, this, &MonitorPluginProgressTool::wake);
}

MonitorPluginProgressTool::~MonitorPluginProgressTool() = default;

MonitorPluginProgressTool *MonitorPluginProgressTool::instance(QObject *parent)
{
    if (!instancePointer)
        instancePointer = new MonitorPluginProgressTool(parent);
    return instancePointer;
}

void MonitorPluginProgressTool::release()
{
    if (!instancePointer)
        return;
    instancePointer->quitThread();
    // quitThread only asks the loop to end. The wait is needed because destroying a QThread that
    // is still running aborts the program.
    instancePointer->wait();
    delete instancePointer;
    instancePointer = nullptr;
}

void MonitorPluginProgressTool::startThread()
{
    {
        QMutexLocker lock(&waitMutex);
        // Cleared before start(), or a thread started again after quitThread would return after
        // its first pass.
        isQuitThread = false;
    }
    timer->start();
    start(QThread::InheritPriority);
}

void MonitorPluginProgressTool::onWakeupThread()
{
    wake();
}

void MonitorPluginProgressTool::quitThread()
{
    stopTimer();
    QMutexLocker lock(&waitMutex);
    isQuitThread = true;
    waitCondition.wakeAll();
}

int MonitorPluginProgressTool::passCount() const
{
    return passes.loadAcquire();
}

void MonitorPluginProgressTool::wake()
{
    QMutexLocker lock(&waitMutex);
    waitCondition.wakeAll();
}

void MonitorPluginProgressTool::stopTimer()
{
    timer->stop();
}

void MonitorPluginProgressTool::run()
{
    for (;;) {
        pass();
        // The mutex is held from the check of the flag until wait() releases it, so a quit cannot
        // slip in between and leave the thread asleep.
        QMutexLocker lock(&waitMutex);
        if (isQuitThread)
            return;
        waitCondition.wait(&waitMutex);
        if (isQuitThread)
            return;
    }
}

void MonitorPluginProgressTool::pass()
{
    QMutexLocker lock(&passMutex);
    QHash<QString, PluginCode> codes;
    if (KVPluginManager::snapshotPluginCodes(&codes)) {
        for (const PluginCode &code : std::as_const(codes)) {
            // Marked by the crash handler and still in the table: the process
            // died before (or without) a dropped connection restarting it.
            // A restart that already replaced it finds no such uuid.
            const bool crashed = code.process && code.isProgressLoaded && !code.isConnected;
            if (crashed && !code.codePath.endsWith(QLatin1String(".html")))
                emit sigPluginProgressNeedToRestart(code.pluginUUID);
        }
    }
    // The release pairs with the acquire in passCount: whoever reads the new count also sees what
    // the pass wrote before it.
    passes.fetchAndAddRelease(1);
}
