/*
 * Keeps a list of started timers with their deadlines and fires them from advance() instead of
 * from real time. KVClock reports starts and stops through the virtual methods, and m_now, which
 * begins at 0, moves only in advance().
 */
#include "ManualClock.h"

#include "KVCommon/src/KVTimer.h"

#include <QCoreApplication>

#include <algorithm>

namespace KVTest {

ManualClock::ManualClock()
{
    KVClock::install(this);
}

ManualClock::~ManualClock()
{
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.timer)
            KVClock::release(entry.timer);
    }
    m_entries.clear();
    // A clock installed after this one stays in place.
    if (KVClock::current() == this)
        KVClock::install(nullptr);
}

qint64 ManualClock::elapsedMs() const
{
    return m_now;
}

bool ManualClock::drivesTimers() const
{
    return true;
}

void ManualClock::timerStarted(KVTimer *timer, qint64 deadline)
{
    // A restart replaces the old entry, so a timer has one entry at most, and its new order number
    // puts it behind others with the same deadline.
    timerStopped(timer);
    m_entries.append({timer, deadline, m_nextOrder++});
}

void ManualClock::timerStopped(KVTimer *timer)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [timer](const Entry &entry) { return entry.timer == timer; }),
                    m_entries.end());
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(0, ms);
    // Slots already queued may start timers that belong in this step.
    QCoreApplication::sendPostedEvents();
    for (;;) {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [](const Entry &entry) { return entry.timer.isNull(); }),
                        m_entries.end());
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (next == m_entries.end() || next->deadline > target)
            break;
        // With timers due at 10 and 30, advance(20) from 0 fires the first with the time at 10,
        // stops at the second and ends at 20.
        m_now = qMax(m_now, next->deadline);
        QPointer<KVTimer> timer = next->timer;
        // Removed before firing, so a handler can start the timer again, even to fire within this
        // same call.
        m_entries.erase(next);
        if (timer)
            KVClock::fire(timer);
        QCoreApplication::sendPostedEvents();
        // Deferred deletions need to be asked for by type; timers deleted this way are then
        // dropped before the next search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A handler may have advanced further from inside this call.
    m_now = qMax(m_now, target);
}

int ManualClock::pendingTimers() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry &entry) { return !entry.timer.isNull(); }));
}

} // namespace KVTest
