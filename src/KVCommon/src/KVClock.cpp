/*
 * Routes time queries and one-shot delays through a single static clock pointer, with a real clock
 * built on first use standing in while it is null. The pointer has no lock and does not own the
 * installed clock.
 */
#include "KVCommon/src/KVClock.h"

#include "KVCommon/src/KVTimer.h"

#include <QElapsedTimer>

namespace {

class RealClock : public KVClock
{
public:
    RealClock() { m_elapsed.start(); }
    qint64 elapsedMs() const override { return m_elapsed.elapsed(); }

private:
    QElapsedTimer m_elapsed;
};

RealClock &realClock()
{
    static RealClock clock;
    return clock;
}

KVClock *&installed()
{
    static KVClock *clock = nullptr;
    return clock;
}

} // namespace

KVClock::~KVClock()
{
    // Destroying a clock that was already replaced must leave its successor installed.
    if (installed() == this)
        installed() = nullptr;
}

KVClock *KVClock::current()
{
    KVClock *clock = installed();
    return clock ? clock : &realClock();
}

void KVClock::install(KVClock *clock)
{
    installed() = clock;
}

qint64 KVClock::nowMs()
{
    return current()->elapsedMs();
}

void KVClock::singleShot(int ms, QObject *context, std::function<void()> function)
{
    if (!context || !function)
        return;
    auto *timer = new KVTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &KVTimer::timeout, context, [timer, function = std::move(function)]() {
        // Scheduled before the call, because function() may delete context and the timer with it.
        timer->deleteLater();
        function();
    });
    timer->start(ms);
}

bool KVClock::drivesTimers() const
{
    return false;
}

void KVClock::timerStarted(KVTimer *, qint64) {}

void KVClock::timerStopped(KVTimer *) {}

void KVClock::fire(KVTimer *timer)
{
    timer->fireFromClock();
}

void KVClock::release(KVTimer *timer)
{
    // timerStopped() is not called here, so a driving clock must drop the timer from its own
    // records.
    timer->m_clock = nullptr;
    timer->m_active = false;
}
