#include "KVLibrary/MonitorApplicationsTool.h"

#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/UtilitiesMac.h"

#include <QDebug>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {
QMutex instanceMutex;
MonitorApplicationsTool *theInstance = nullptr;
} // namespace

MonitorApplicationsTool *MonitorApplicationsTool::instance(QObject *parent)
{
    QMutexLocker lock(&instanceMutex);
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
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

void MonitorApplicationsTool::startThread()
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ApplicationWatcher"));
    m_worker = new QObject;
    m_pollTimer = new QTimer(m_worker);
    m_pollTimer->setInterval(1000);
    if (PlatformSimulation::isSimulated()) {
        // Simulated changes arrive by signal; the timer only shows when a poll would run.
        connect(PlatformSimulation::instance(), &PlatformSimulation::applicationRunningChanged, m_worker,
                [this](const QString &application, bool running) { update(application, running); });
    } else {
        connect(m_pollTimer, &QTimer::timeout, m_worker, [this] { update(QString(), false); });
    }
    // The worker's timer, made here as its child, moves to the thread with it.
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::started, m_worker, [this] { updatePolling(); });
    m_thread->start();
}

void MonitorApplicationsTool::addMonitorApplication(const QString &key, const QList<ApplicationToMonitor> &applications)
{
    {
        QMutexLocker lock(&m_mutex);
        m_applications.insert(key, applications);
    }
    updatePolling();
}

void MonitorApplicationsTool::removeMonitorApplication(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_applications.remove(key);
    }
    updatePolling();
}

void MonitorApplicationsTool::updatePolling()
{
    if (!m_pollTimer)
        return;
    if (QThread::currentThread() != m_pollTimer->thread()) {
        // Queued to the watcher's thread; dropped when the watcher is gone by then.
        QMetaObject::invokeMethod(
            m_pollTimer, [watcher = QPointer(this)] {
                if (watcher)
                    watcher->updatePolling();
            },
            Qt::QueuedConnection);
        return;
    }
    bool needed = false;
    {
        QMutexLocker lock(&m_mutex);
        for (const QList<ApplicationToMonitor> &applications : std::as_const(m_applications))
            needed = needed || !applications.isEmpty();
    }
    if (!needed)
        m_pollTimer->stop();
    else if (!m_pollTimer->isActive())
        m_pollTimer->start();
    m_polling.storeRelease(needed ? 1 : 0);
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
                if (now != app.launched) {
                    app.launched = now;
                    changes.append({it.key(), app.application, now});
                }
            }
        }
    }
    for (const Change &change : std::as_const(changes))
        emit applicationLaunchedStateChanged(change.key, change.application, change.launched);
}
