/*
 * Runs a timer on either a QTimer or the current clock, chosen at every start. m_clock is set only
 * while a driving clock holds the timer, and m_active tells whether it runs, whichever of the two
 * drives it.
 */
#include "KVCommon/src/KVTimer.h"

#include "KVCommon/src/KVClock.h"

KVTimer::KVTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        // Cleared before the signal, so that a slot sees a single-shot timer as stopped and may
        // start it again.
        if (m_singleShot)
            m_active = false;
        emit timeout();
    });
}

KVTimer::~KVTimer()
{
    stop();
}

void KVTimer::setInterval(int ms)
{
    m_interval = qMax(0, ms);
    if (m_active)
        start();
}

int KVTimer::interval() const
{
    return m_interval;
}

void KVTimer::setSingleShot(bool singleShot)
{
    m_singleShot = singleShot;
    m_timer.setSingleShot(singleShot);
}

bool KVTimer::isSingleShot() const
{
    return m_singleShot;
}

bool KVTimer::isActive() const
{
    return m_active;
}

void KVTimer::start(int ms)
{
    m_interval = qMax(0, ms);
    start();
}

void KVTimer::start()
{
    // Withdraws the earlier start from whichever clock holds it, since the current clock may have
    // changed.
    stop();
    KVClock *clock = KVClock::current();
    m_active = true;
    if (clock->drivesTimers()) {
        m_clock = clock;
        clock->timerStarted(this, clock->elapsedMs() + m_interval);
    } else {
        m_timer.start(m_interval);
    }
}

void KVTimer::stop()
{
    m_active = false;
    m_timer.stop();
    if (m_clock) {
        KVClock *clock = m_clock;
        m_clock = nullptr;
        clock->timerStopped(this);
    }
}

void KVTimer::fireFromClock()
{
    if (!m_active || !m_clock)
        return;
    KVClock *clock = m_clock;
    if (m_singleShot) {
        m_active = false;
        m_clock = nullptr;
    } else {
        // A repeating timer fires at least 1 ms apart under a test clock.
        clock->timerStarted(this, clock->elapsedMs() + qMax(1, m_interval));
    }
    // Comes last, with the state settled, so that a slot may stop or restart the timer.
    emit timeout();
}
