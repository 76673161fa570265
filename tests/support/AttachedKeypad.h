#pragma once

#include "KVLibrary/KVDevice.h"

#include <QString>

#include <memory>

class VirtualKeypad;

namespace KVTest {

// One virtual keypad attached alone and opened through a KVDevice, with
// its records and the platform simulation cleared.
struct AttachedKeypad
{
    VirtualKeypad *keypad = nullptr;
    std::unique_ptr<KVDevice> device;

    [[nodiscard]] bool attach(int vendorId, int productId, const QString &serialNumber);
    // Closes the device and detaches every virtual keypad.
    void release();
};

// The program's texts in English, as most window tests compare them.
void useEnglishTexts();

} // namespace KVTest
