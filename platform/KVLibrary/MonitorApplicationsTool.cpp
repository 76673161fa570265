/*
 * Keeps a table of applications per plugin key and reports when one of them starts or ends.
 * startThread() ties update() to a one-second poll timer or, in simulation, to the simulated
 * change signal; update() compares the running state with the stored one and emits the
 * differences. The table is shared between the callers' threads and the watcher's, so m_mutex
 * guards it, and a change to it makes the watcher check again whether polling is needed.
 */
#include "KVLibrary/MonitorApplicationsTool.h"

#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/PollingThread.h"
#include "KVLibrary/UtilitiesMac.h"

#include <QDebug>
#include <QTimer>

namespace {
QMutex instanceMutex;
MonitorApplicationsTool *theInstance = nullptr;
} // namespace

MonitorApplicationsTool *MonitorApplicationsTool::instance(QObject *parent)
{
    QMutexLocker lock(&instanceMutex);
    // The parent counts only in the call that creates the object; later calls ignore it.
    if (!theInstance)
        theInstance = new MonitorApplicationsTool(parent);
    return theInstance;
}

void MonitorApplicationsTool::release()
{
    QMutexLocker lock(&instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

MonitorApplicationsTool::MonitorApplicationsTool(QObject *parent)
    : QObject(parent)
{
}

MonitorApplicationsTool::~MonitorApplicationsTool()
{
    // Deleted in the body, while the mutex and the table that the watcher's callbacks use still
    // exist.
    delete m_watch;
}

void MonitorApplicationsTool::startThread()
{
    if (m_watch)
        return;
    m_watch = new PollingThread(QStringLiteral("ApplicationWatcher"), 1000);
    if (PlatformSimulation::isSimulated()) {
        // Simulated changes arrive by signal; the timer only shows when a poll would run.
        connect(PlatformSimulation::instance(), &PlatformSimulation::applicationRunningChanged, m_watch->worker(),
                [this](const QString &application, bool running) { update(application, running); });
    } else {
        // With worker() as context object the lambda runs in the worker's thread. An empty name
        // makes update() look up the whole table.
        connect(m_watch->pollTimer(), &QTimer::timeout, m_watch->worker(), [this] { update(QString(), false); });
    }
    m_watch->start([this] { return pollingNeeded(); });
}

void MonitorApplicationsTool::addMonitorApplication(const QString &key, const QList<ApplicationToMonitor> &applications)
{
    {
        QMutexLocker lock(&m_mutex);
        // Replaces the key's former list together with its launched flags. The flags passed in are
        // the baseline: an application added as not launched but found running is reported by the
        // next poll.
        m_applications.insert(key, applications);
    }
    // Called after the lock is gone, since pollingNeeded() takes the same non-recursive mutex.
    if (m_watch)
        m_watch->updatePolling();
}

void MonitorApplicationsTool::removeMonitorApplication(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_applications.remove(key);
    }
    if (m_watch)
        m_watch->updatePolling();
}

bool MonitorApplicationsTool::pollingNeeded() const
{
    QMutexLocker lock(&m_mutex);
    for (const QList<ApplicationToMonitor> &applications : std::as_const(m_applications)) {
        // A key may be registered with an empty list, so a non-empty table alone is no reason to
        // poll.
        if (!applications.isEmpty())
            return true;
    }
    return false;
}

bool MonitorApplicationsTool::isPolling() const
{
    return m_watch && m_watch->isPolling();
}

QList<ApplicationToMonitor> MonitorApplicationsTool::monitoredApplications(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_applications.value(key);
}

void MonitorApplicationsTool::update(const QString &onlyApplication, bool simulatedRunning)
{
    struct Change
    {
        QString key;
        QString application;
        bool launched;
    };
    QList<Change> changes;
    QHash<QString, bool> running; // one look-up per application and round
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_applications.begin(); it != m_applications.end(); ++it) {
            for (ApplicationToMonitor &app : it.value()) {
                if (!onlyApplication.isEmpty() && app.application != onlyApplication)
                    continue;
                if (!running.contains(app.application)) {
                    running.insert(app.application, onlyApplication.isEmpty()
                                                        ? UtilitiesMac::applicationIsLaunched(app.application)
                                                        : simulatedRunning);
                }
                const bool now = running.value(app.application);
                // Only a difference counts. If two keys list an application that has just started,
                // both get one change with true; in the next round the stored flags match and
                // nothing is emitted.
                if (now != app.launched) {
                    app.launched = now;
                    changes.append({it.key(), app.application, now});
                }
            }
        }
    }
    // Emitted without the lock, so a directly connected slot may call back into methods that take
    // m_mutex.
    for (const Change &change : std::as_const(changes))
        emit applicationLaunchedStateChanged(change.key, change.application, change.launched);
}
