#pragma once

#include <QObject>

// Reports the user logging out or the computer shutting down: the session
// manager asks the program to commit its data.
class LogOutWatcher : public QObject
{
    Q_OBJECT
public:
    static LogOutWatcher *instance();
    static void release();

    void start();
    bool isStarted() const { return m_started; }

public slots:
    // The session manager's request; tests script log-outs through it.
    void reportLogOut();

signals:
    void logOutRequested();

private:
    LogOutWatcher() = default;

    bool m_started = false;
};
