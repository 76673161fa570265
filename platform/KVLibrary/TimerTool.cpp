/*
 * Keeps a millisecond count under a mutex, computed on request as a base value plus the time
 * elapsed since the clock started, less the start delay.
 */
#include "KVLibrary/TimerTool.h"

TimerTool::TimerTool(QObject *parent)
    : QObject(parent)
{
}

void TimerTool::setTimerInterval(unsigned int interval)
{
    QMutexLocker lock(&m_mutex);
    m_interval = interval;
}

void TimerTool::startTimerTool(unsigned int delay)
{
    QMutexLocker lock(&m_mutex);
    m_clock.start();
    m_startAt = delay;
    m_offset = 0;
    m_running = true;
}

void TimerTool::stopTimerTool()
{
    QMutexLocker lock(&m_mutex);
    m_running = false;
}

unsigned long long TimerTool::getCurrentTime() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_running)
        return m_offset;
    // Negative during the delay and then counted as 0: with a delay of 500, 300 ms elapsed gives 0
    // and 1700 ms gives 1200.
    const long long counted = m_clock.elapsed() - m_startAt;
    return m_offset + static_cast<unsigned long long>(counted > 0 ? counted : 0);
}

void TimerTool::setCurrentTime(unsigned long long value)
{
    QMutexLocker lock(&m_mutex);
    m_offset = value;
    // The new value becomes the base, so the clock restarts from zero, and what is left of a start
    // delay is dropped.
    if (m_running) {
        m_clock.restart();
        m_startAt = 0;
    }
}
