#pragma once

#include <QObject>
#include <QString>

class QDBusConnection;

// Reports the computer going to sleep and waking, from logind's
// PrepareForSleep on the system bus. While it watches it holds logind's
// sleep delay, released once the systemWillSleep handlers have run, so the
// keypads are closed before the computer sleeps. Without the bus or logind
// one line is logged and nothing is reported.
class SystemPowerWatcher : public QObject
{
    Q_OBJECT
public:
    static SystemPowerWatcher *instance();
    static void release();
    ~SystemPowerWatcher() override;

    void start();
    void start(const QDBusConnection &systemBus);
    bool isWatching() const { return m_watching; }
    bool holdsSleepDelay() const { return m_delayFd >= 0; }

public slots:
    // logind's announcement: true before sleep, false after wake. Tests
    // script sleep and wake through it.
    void prepareForSleep(bool start);

signals:
    void systemWillSleep();
    void systemDidWake();

private:
    SystemPowerWatcher() = default;
    void takeSleepDelay();
    void releaseSleepDelay();

    QString m_busName;
    bool m_started = false;
    bool m_watching = false;
    int m_delayFd = -1; // logind's sleep delay lock
};
