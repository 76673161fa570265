#pragma once

#include "KVCommon/src/KVClock.h"

#include <QList>
#include <QPointer>

// A clock that stands still until the test moves it. Installed for its
// lifetime; advance() fires the due timers in deadline order, running
// posted events after each, so slots queued by a timer run too.
namespace KVTest {

class ManualClock : public KVClock
{
public:
    ManualClock();
    ~ManualClock() override;

    qint64 elapsedMs() const override;

    // Moves time forward by the given milliseconds.
    void advance(qint64 ms);
    // Timers waiting to fire.
    int pendingTimers() const;

protected:
    bool drivesTimers() const override;
    void timerStarted(KVTimer *timer, qint64 deadline) override;
    void timerStopped(KVTimer *timer) override;

private:
    struct Entry
    {
        QPointer<KVTimer> timer;
        qint64 deadline;
        quint64 order;
    };
    QList<Entry> m_entries;
    qint64 m_now = 0;
    quint64 m_nextOrder = 0;
};

} // namespace KVTest
