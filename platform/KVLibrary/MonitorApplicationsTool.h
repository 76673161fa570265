#pragma once

#include "KVLibrary/ApplicationToMonitor.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

class PollingThread;

// Watches the launch and termination of the applications that plugins list,
// per plugin key. Signals come from the watcher's own thread.
class MonitorApplicationsTool : public QObject
{
    Q_OBJECT
public:
    static MonitorApplicationsTool *instance(QObject *parent = nullptr);
    static void release();
    ~MonitorApplicationsTool() override;

    void startThread();
    void addMonitorApplication(const QString &key, const QList<ApplicationToMonitor> &applications);
    void removeMonitorApplication(const QString &key);
    QList<ApplicationToMonitor> monitoredApplications(const QString &key) const;
    // Whether the watcher polls: only while some application is to be watched.
    bool isPolling() const;

signals:
    void applicationLaunchedStateChanged(const QString &key, const QString &application, bool launched);

private:
    explicit MonitorApplicationsTool(QObject *parent);
    void update(const QString &onlyApplication, bool simulatedRunning);
    // Whether some application is to be watched.
    bool pollingNeeded() const;

    mutable QMutex m_mutex;
    QHash<QString, QList<ApplicationToMonitor>> m_applications;
    PollingThread *m_watch = nullptr;
};
