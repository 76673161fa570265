#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

class QThread;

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

signals:
    void sigTargetApplicationDisplayFront(const ProfileInformation &profile);
    void sigSwitchToDefaultScene(const QString &deviceUUID);

private:
    explicit MonitorDisplayFrontApplicationTool(QObject *parent);
    void poll();
    void frontChanged(const QStringList &names);

    mutable QMutex m_mutex;
    QList<ProfileInformation> m_profiles;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    QStringList m_lastFront;
    QSet<QString> m_devicesOnBoundProfile;
    bool m_appVisible = false;
};
