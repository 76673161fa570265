/*
 * Gives derived tests one way to set up and take down the window, the device and the simulation.
 * startClean() resets the shared singletons, attachDevice() and open() add what a test needs, and
 * closeWindowAndDevice() undoes it.
 */
#pragma once

#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "catalogue/KVCoreConfiguration.h"
#include "settings/KVSetting.h"
#include "AttachedKeypad.h"
#include "KVTest.h"

#include <QtTest>

#include <memory>

// The settings window under test and a virtual keypad opened through a
// KVDevice, over a clean application-data folder.
class SettingWindowFixture : public QObject
{
protected:
    explicit SettingWindowFixture(const QString &serialNumber)
        : serialNumber(serialNumber)
    {
    }

    std::unique_ptr<KVSetting> window;
    // Borrowed from the registry, not owned; do not use it after detachAll().
    VirtualKeypad *keypad = nullptr;
    std::unique_ptr<KVDevice> device;
    PlatformSimulation *sim = PlatformSimulation::instance();

    KVSetting *open()
    {
        window = std::make_unique<KVSetting>();
        return window.get();
    }

    void attachDevice(const QString &model)
    {
        // The keypad must be in the registry before the device opens it by the same IDs and serial
        // number.
        keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x4300, serialNumber);
        device = std::make_unique<KVDevice>();
        QVERIFY(device->openHidDevice(0x1200, 0x4300, serialNumber));
        device->setCurrentDeviceUUID(model);
        // Comes last, so that tests see just the records made after the set-up.
        keypad->clearRecords();
    }

    // No application data, no keypad, the default brand, an empty simulation.
    void startClean()
    {
        KVTest::wipeAppData();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        VirtualDeviceRegistry::instance()->detachAll();
        sim->reset();
    }

    void closeWindowAndDevice()
    {
        window.reset();
        device.reset();
        VirtualDeviceRegistry::instance()->detachAll();
        KVCoreConfiguration::setBrandKeyForTesting(QString());
    }

private:
    QString serialNumber;
};
