/*
 * Runs a poll timer on a thread of its own. The timer and its parent worker are built in the
 * constructor's thread, so callers can connect to them before start() moves both across. From then
 * on the timer is touched only there: updatePolling() requeues itself when called from elsewhere.
 */
#include "KVLibrary/PollingThread.h"

#include <QThread>
#include <QTimer>

PollingThread::PollingThread(const QString &name, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_worker(new QObject)
{
    // The worker's timer, made here as its child, moves to the thread with it.
    m_pollTimer = new QTimer(m_worker);
    m_pollTimer->setInterval(intervalMs);
}

PollingThread::~PollingThread()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    } else {
        delete m_worker;
    }
}

void PollingThread::start(std::function<bool()> needed)
{
    if (m_thread)
        return;
    // Stored before the thread starts, because the thread reads it in its first updatePolling().
    m_needed = std::move(needed);
    m_thread = new QThread;
    m_thread->setObjectName(m_name);
    m_worker->moveToThread(m_thread);
    // Qt carries out this deferred delete as the thread ends, so the timer dies on its own thread.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::started, m_worker, [this] { updatePolling(); });
    m_thread->start();
}

void PollingThread::updatePolling()
{
    if (!m_thread || !m_pollTimer)
        return;
    if (QThread::currentThread() != m_thread) {
        // Queued to the thread; dropped when the watcher is gone by then.
        QMetaObject::invokeMethod(
            m_pollTimer, [self = QPointer(this)] {
                if (self)
                    self->updatePolling();
            },
            Qt::QueuedConnection);
        return;
    }
    const bool needed = m_needed && m_needed();
    if (!needed)
        m_pollTimer->stop();
    else if (!m_pollTimer->isActive())
        m_pollTimer->start();
    m_polling.storeRelease(needed ? 1 : 0);
}
