/*
 * Passes attach and detach signals of the virtual device registry on as device reports from a
 * single shared object. Nothing is emitted until start() has set the flag and made the
 * connections.
 */
#include "KVLibrary/DeviceHotplugWatcher.h"

#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"

namespace {
DeviceHotplugWatcher *theInstance = nullptr;
}

DeviceHotplugWatcher *DeviceHotplugWatcher::instance()
{
    if (!theInstance)
        theInstance = new DeviceHotplugWatcher;
    return theInstance;
}

void DeviceHotplugWatcher::release()
{
    // Deleting the watcher also ends its registry connections; the next instance() makes a new one
    // that has to be started again.
    delete theInstance;
    theInstance = nullptr;
}

void DeviceHotplugWatcher::start()
{
    // A second set of connections would report each change twice.
    if (m_started)
        return;
    m_started = true;
    VirtualDeviceRegistry *registry = VirtualDeviceRegistry::instance();
    connect(registry, &VirtualDeviceRegistry::keypadAttached, this, [this](VirtualKeypad *keypad) {
        reportArrival(keypad->vid(), keypad->pid(), keypad->serialNumber());
    });
    connect(registry, &VirtualDeviceRegistry::keypadDetached, this, [this](VirtualKeypad *keypad) {
        reportRemoval(keypad->vid(), keypad->pid(), keypad->serialNumber());
    });
}

void DeviceHotplugWatcher::reportArrival(int vid, int pid, const QString &serialNumber)
{
    if (m_started)
        emit deviceArrived(vid, pid, serialNumber);
}

void DeviceHotplugWatcher::reportRemoval(int vid, int pid, const QString &serialNumber)
{
    if (m_started)
        emit deviceRemoved(vid, pid, serialNumber);
}
