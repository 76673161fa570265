#pragma once

#include <QObject>
#include <QString>

class QDBusConnection;

// Reports the screen being locked and unlocked: the screen saver's
// ActiveChanged on the session bus, and the Lock and Unlock of this
// process's logind session on the system bus. Where a bus or service is
// missing one line is logged and its events are not reported; the other
// source still works.
class ScreenLockWatcher : public QObject
{
    Q_OBJECT
public:
    static ScreenLockWatcher *instance();
    static void release();

    void start();
    void start(const QDBusConnection &sessionBus, const QDBusConnection &systemBus);
    bool isLocked() const { return m_locked; }
    bool watchesScreenSaver() const { return m_screenSaver; }
    bool watchesSession() const { return !m_sessionPath.isEmpty(); }

public slots:
    // A new lock state; repeats of the current state are not reported.
    // Tests script lock and unlock through it.
    void reportLocked(bool locked);

signals:
    void screenLocked();
    void screenUnlocked();

private slots:
    void sessionLocked();
    void sessionUnlocked();

private:
    ScreenLockWatcher() = default;
    void watchScreenSaver(const QDBusConnection &sessionBus);
    void watchSession(const QDBusConnection &systemBus);

    bool m_started = false;
    bool m_locked = false;
    bool m_screenSaver = false;
    QString m_sessionPath;
};
