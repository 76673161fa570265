#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QThread;

// A thread of its own for a watcher, with a poll timer that runs only while
// the watcher's needed() says so. needed() is asked on that thread.
class PollingThread : public QObject
{
    Q_OBJECT
public:
    PollingThread(const QString &name, int intervalMs, QObject *parent = nullptr);
    // Quits the thread and waits for it.
    ~PollingThread() override;

    // Made before start(): the context of connections that are to run on the
    // thread, and the timer whose timeouts are the polls.
    QObject *worker() const { return m_worker; }
    QTimer *pollTimer() const { return m_pollTimer; }

    void start(std::function<bool()> needed);
    bool isStarted() const { return m_thread != nullptr; }
    // Starts or stops the timer to match needed(); any thread.
    void updatePolling();
    bool isPolling() const { return m_polling.loadAcquire(); }

private:
    QString m_name;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    QPointer<QTimer> m_pollTimer;
    std::function<bool()> m_needed;
    QAtomicInt m_polling;
};
