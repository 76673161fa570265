#pragma once

#include <QObject>
#include <QString>

// Reports USB devices arriving and leaving, as (vid, pid, serial number).
// Attached keypads come from the virtual device registry; only changes after
// start() are reported, devices already attached are not.
class DeviceHotplugWatcher : public QObject
{
    Q_OBJECT
public:
    static DeviceHotplugWatcher *instance();
    static void release();

    void start();
    bool isStarted() const { return m_started; }

    // Reports one change as the system does; ignored before start().
    void reportArrival(int vid, int pid, const QString &serialNumber);
    void reportRemoval(int vid, int pid, const QString &serialNumber);

signals:
    void deviceArrived(int vid, int pid, const QString &serialNumber);
    void deviceRemoved(int vid, int pid, const QString &serialNumber);

private:
    DeviceHotplugWatcher() = default;

    bool m_started = false;
};
