#pragma once

#include "KVLibrary/ApplicationToMonitor.h"

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

class QThread;
class QTimer;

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
    bool isPolling() const { return m_polling.loadAcquire(); }

signals:
    void applicationLaunchedStateChanged(const QString &key, const QString &application, bool launched);

private:
    explicit MonitorApplicationsTool(QObject *parent);
    void update(const QString &onlyApplication, bool simulatedRunning);
    // Starts or stops the poll to match what needs it; any thread.
    void updatePolling();

    mutable QMutex m_mutex;
    QHash<QString, QList<ApplicationToMonitor>> m_applications;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    QPointer<QTimer> m_pollTimer;
    QAtomicInt m_polling;
};
