/*
 * Repeats a step callback on a worker thread at times counted from the start time. stop() sets the
 * flag under the mutex before waking, so a wait cannot miss it.
 */
#include "keys/KVKeyRepeatWorker.h"

#include "keys/KVClockWait.h"

namespace {
constexpr int kFirstRepeatMs = 250;
} // namespace

KVKeyRepeatWorker::KVKeyRepeatWorker(bool stepAtStart, int interval, qint64 startMs, std::function<void()> step,
                                     QObject *parent)
    : QThread(parent)
    , m_stepAtStart(stepAtStart)
    , m_interval(qMax(1, interval))
    , m_startMs(startMs)
    , m_step(std::move(step))
{
}

KVKeyRepeatWorker::~KVKeyRepeatWorker()
{
    stop();
    wait();
}

void KVKeyRepeatWorker::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stopped = true;
    m_wake.wakeAll();
}

void KVKeyRepeatWorker::run()
{
    const auto stopped = [this] { return m_stopped.load(); };
    if (m_stepAtStart && !stopped())
        m_step();
    qint64 next = m_startMs + kFirstRepeatMs;
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (!KVClockWait::until(m_mutex, m_wake, next, stopped))
                return;
        }
        if (stopped())
            return;
        m_step();
        // Counted from the planned time, not from now: start 1000 and interval 100 give 1250,
        // 1350, 1450.
        next += m_interval;
    }
}
