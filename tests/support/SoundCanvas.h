#pragma once

#include <QString>

#include <memory>

class KVActionCanvasLabel;
class KVActionCanvasWidget;
class KVDeviceDisplayWidget;
class VirtualKeypad;

namespace KVTest {

// A shown canvas with a keypad view whose virtual keypad is open and
// caught up, for tests that play sounds from its keys.
struct SoundCanvas
{
    std::unique_ptr<KVActionCanvasWidget> canvas;
    KVDeviceDisplayWidget *view = nullptr;
    VirtualKeypad *keypad = nullptr;

    SoundCanvas();
    ~SoundCanvas();

    [[nodiscard]] bool open(const QString &serialNumber);
    // The entry's key as a sound key, or as a stop-sound key.
    KVActionCanvasLabel *soundKey(int entry, int mode, const QString &path, const QString &output);
    KVActionCanvasLabel *stopSoundKey(int entry);
    // Stops every sound, closes the canvas and detaches every virtual keypad.
    void release();
};

} // namespace KVTest
