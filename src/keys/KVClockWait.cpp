/*
 * Puts a worker to sleep on a condition until a clock deadline, while a shared multiset holds one
 * entry for each sleeper. until() asks for a stop first, then looks at the deadline, and adds its
 * entry only when it has to wait; the scope object takes the entry out on every return. The two
 * queries read that set under its own mutex, not the caller's.
 */
#include "keys/KVClockWait.h"

#include "KVCommon/src/KVClock.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <set>

namespace {

// Longest real wait between two looks at the clock.
constexpr qint64 kSliceMs = 2;

struct Parked
{
    QMutex mutex;
    std::multiset<qint64> deadlines;
};

Parked &parkedWaits()
{
    static Parked parked;
    return parked;
}

// Counts the waiter as parked for its lifetime.
class ParkedWait
{
public:
    explicit ParkedWait(qint64 deadline)
    {
        Parked &parked = parkedWaits();
        QMutexLocker lock(&parked.mutex);
        m_entry = parked.deadlines.insert(deadline);
    }
    ~ParkedWait()
    {
        Parked &parked = parkedWaits();
        QMutexLocker lock(&parked.mutex);
        // Erasing by iterator takes out this waiter's entry alone; erasing by value would also
        // drop other waiters with the same deadline.
        parked.deadlines.erase(m_entry);
    }
    ParkedWait(const ParkedWait &) = delete;
    ParkedWait &operator=(const ParkedWait &) = delete;

private:
    std::multiset<qint64>::iterator m_entry;
};

} // namespace

bool KVClockWait::until(QMutex &mutex, QWaitCondition &condition, qint64 deadline,
                        const std::function<bool()> &stopped)
{
    if (stopped && stopped())
        return false;
    if (deadline - KVClock::nowMs() <= 0)
        return true;
    ParkedWait parked(deadline);
    for (;;) {
        if (stopped && stopped())
            return false;
        const qint64 left = deadline - KVClock::nowMs();
        if (left <= 0)
            return true;
        // An early or spurious wake does no harm, as the loop checks both conditions again.
        condition.wait(&mutex, QDeadlineTimer(qMin(left, kSliceMs)));
    }
}

int KVClockWait::parked()
{
    Parked &parked = parkedWaits();
    QMutexLocker lock(&parked.mutex);
    return int(parked.deadlines.size());
}

qint64 KVClockWait::earliestDeadline()
{
    Parked &parked = parkedWaits();
    QMutexLocker lock(&parked.mutex);
    return parked.deadlines.empty() ? -1 : *parked.deadlines.begin();
}
