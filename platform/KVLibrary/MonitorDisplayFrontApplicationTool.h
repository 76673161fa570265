#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

class PollingThread;

// Watches which application is in front and announces the profiles bound to
// it. Signals come from the watcher's own thread.
class MonitorDisplayFrontApplicationTool : public QObject
{
    Q_OBJECT
public:
    static MonitorDisplayFrontApplicationTool *instance(QObject *parent = nullptr);
    static void release();
    ~MonitorDisplayFrontApplicationTool() override;

    void startThread();
    // Whether the program's own window is visible.
    void updateAppVisibleState(bool visible);
    bool isAppVisible() const;

    // Registers a profile bound to its appIdentifier; a profile of the same
    // folder name is replaced.
    void addMonitorApplication(const ProfileInformation &profile);
    void removeMonitorApplication(const ProfileInformation &profile);
    QList<ProfileInformation> monitoredProfiles() const;
    // Whether the watcher polls the desktop: only while a profile is bound to
    // an application, or a device still runs a bound profile.
    bool isPolling() const;

signals:
    void sigTargetApplicationDisplayFront(const ProfileInformation &profile);
    void sigSwitchToDefaultScene(const QString &deviceUUID);

private:
    explicit MonitorDisplayFrontApplicationTool(QObject *parent);
    void poll();
    void frontChanged(const QStringList &names);
    // Starts or stops the poll to match what needs it; any thread.
    void updatePolling();
    // Asked on the watcher's thread.
    bool pollingNeeded() const;

    mutable QMutex m_mutex;
    QList<ProfileInformation> m_profiles;
    PollingThread *m_watch = nullptr;
    QStringList m_lastFront;
    QSet<QString> m_devicesOnBoundProfile;
    bool m_appVisible = false;
};
