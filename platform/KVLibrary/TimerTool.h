#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>

// Counts elapsed milliseconds from the moment it is started or reset.
class TimerTool : public QObject
{
    Q_OBJECT
public:
    explicit TimerTool(QObject *parent = nullptr);

    // Granularity of the count in milliseconds (the count is exact either way).
    void setTimerInterval(unsigned int interval);
    // Starts counting after the given delay in milliseconds.
    void startTimerTool(unsigned int delay);
    void stopTimerTool();

    unsigned long long getCurrentTime() const;
    void setCurrentTime(unsigned long long value);

private:
    mutable QMutex m_mutex;
    QElapsedTimer m_clock;
    unsigned long long m_offset = 0;
    long long m_startAt = 0;
    unsigned int m_interval = 1000;
    bool m_running = false;
};
