#pragma once

#include <QObject>
#include <QTimer>

class KVClock;

// A timer taken from the current KVClock: a QTimer under the real clock,
// fired by the clock itself under a test clock. The clock is chosen when
// the timer starts.
class KVTimer : public QObject
{
    Q_OBJECT

public:
    explicit KVTimer(QObject *parent = nullptr);
    ~KVTimer() override;

    void setInterval(int ms);
    int interval() const;
    void setSingleShot(bool singleShot);
    bool isSingleShot() const;
    bool isActive() const;

public slots:
    void start();
    void start(int ms);
    void stop();

signals:
    void timeout();

private:
    friend class KVClock;
    void fireFromClock();

    QTimer m_timer;
    KVClock *m_clock = nullptr;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
};
