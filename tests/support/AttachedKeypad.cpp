/*
 * Runs a test against one simulated keypad: attach() clears away earlier keypads, plugs one into
 * the shared registry and opens it through a new KVDevice. Records are cleared only after opening,
 * so a test starts from none.
 */
#include "AttachedKeypad.h"

#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"

namespace KVTest {

bool AttachedKeypad::attach(int vendorId, int productId, const QString &serialNumber)
{
    release();
    keypad = VirtualDeviceRegistry::instance()->attach(vendorId, productId, serialNumber);
    device = std::make_unique<KVDevice>();
    if (!keypad || !device->openHidDevice(vendorId, productId, serialNumber))
        return false;
    keypad->clearRecords();
    PlatformSimulation::instance()->reset();
    return true;
}

void AttachedKeypad::release()
{
    // The device closes while its keypad is still attached, and the borrowed pointer is nulled
    // last.
    device.reset();
    VirtualDeviceRegistry::instance()->detachAll();
    keypad = nullptr;
}

void useEnglishTexts()
{
    LanguageUtilities::instance()->initLanguage(KVCoreConfiguration::getSoftwareUUID());
    LanguageUtilities::instance()->setLanguageString(QStringLiteral("en"));
}

} // namespace KVTest
