#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

// The repetition of a held brightness or volume key, on its own thread:
// one step at the start time (brightness only), the next 250 ms later, then
// one every `interval` ms until stopped. Steps are taken on the program's
// clock from the start time, so they do not drift.
class KVKeyRepeatWorker : public QThread
{
    Q_OBJECT
public:
    // `step` runs on the worker thread for every repetition.
    KVKeyRepeatWorker(bool stepAtStart, int interval, qint64 startMs, std::function<void()> step,
                      QObject *parent = nullptr);
    ~KVKeyRepeatWorker() override;

    // Ends the repetition; the thread ends without finishing its wait.
    void stop();
    bool isStopped() const { return m_stopped.load(); }

protected:
    void run() override;

private:
    const bool m_stepAtStart;
    const int m_interval;
    const qint64 m_startMs;
    const std::function<void()> m_step;
    std::atomic_bool m_stopped{false};
    QMutex m_mutex;
    QWaitCondition m_wake;
};
