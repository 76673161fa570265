/*
 * Turns stored hotkey settings into a list of key codes, modifiers first and main key last, and
 * plays it as simulated keyboard input or as key pairs queued on the device. Codes that stay down
 * go through press, which notes them in held so that releaseHeld can let them go; a device press
 * awaiting its release is kept in deviceHeld. The repeating modes share one static timer in
 * KVActionCanvasLabel, so stopHotkeyTimer has to clear a running timer before startHotkeyRepeat
 * connects a new handler. Lists with a function key are simulated on the computer even for device
 * hotkeys.
 */
#include "keys/KVKeyActionPerformer.h"

#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyData.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/KVTimer.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/SimulatedKeyboardEvent.h"

// Hotkeys simulated on the computer or sent by the device, and the one
// repetition timer that all keys share.

namespace {
constexpr int kLongPressFirstMs = 400;
constexpr int kLongPressRepeatMs = 40;
constexpr int kToggleRepeatMs = 30;
constexpr int kDeviceKeyUpMs = 65;
} // namespace

QList<unsigned short> KVKeyActionPerformer::hotkeyCodes(const QString &actionUUID, const QJsonObject &settings,
                                                         int index)
{
    // The table order is the order of pressing: with KeyCmd, KeyShift and a main key set, the
    // result is Cmd, Shift, main key. The second column is the label by which the handler looks up
    // the code.
    static const std::pair<const char *, const char *> modifiers[] = {
        {"KeyCmd", "⌘"},     {"RKeyCmd", "R⌘"},     {"KeyCtrl", "⌃"},     {"RKeyCtrl", "R⌃"},
        {"KeyShift", "⇧"},   {"RKeyShift", "R⇧"},   {"KeyOption", "⌥"},   {"RKeyOption", "R⌥"},
    };
    // Actions with these UUID prefixes keep their keys under names ending in _Mac; other actions
    // use the plain names.
    const bool mac = actionUUID.startsWith(QLatin1String("com.brightwell.keyvane.hotkey"))
                     || actionUUID.startsWith(QLatin1String("com.tollmark.keyvane.knob.hotkey"))
                     || actionUUID.startsWith(QLatin1String("com.brightwell.keyvane.super.hotkey"));
    const QString suffix = mac ? QStringLiteral("_Mac") : QString();
    HotkeyKeyValueHandler *handler = HotkeyKeyValueHandler::instance();
    QList<unsigned short> codes;
    for (const auto &modifier : modifiers) {
        if (KVKeyData::getMultiactionItemHotkeyActionModifierKey(settings, QLatin1String(modifier.first) + suffix,
                                                                 index))
            codes << handler->getValue_Show(QString::fromUtf8(modifier.second));
    }
    // The main key must stay the last entry: the repeat timer, knobHotkey and deviceReleasePairs
    // find it by position. With -1 there is no main key, and the list holds modifiers only or is
    // empty.
    const int code = KVKeyData::getMultiactionItemHotkeyActionCode(settings, QStringLiteral("VKeyCode") + suffix, index);
    if (code != -1)
        codes << static_cast<unsigned short>(code);
    return codes;
}

QList<unsigned short> KVKeyActionPerformer::hotkeyCodes(int index) const
{
    return hotkeyCodes(data.action().UUID, data.getSettings(), index);
}

bool KVKeyActionPerformer::hasFunctionKey(const QList<unsigned short> &codes)
{
    HotkeyKeyValueHandler *handler = HotkeyKeyValueHandler::instance();
    for (unsigned short code : codes) {
        if (handler->isFunctionsKey(code))
            return true;
    }
    return false;
}

// Each code becomes one pair, flagged true for a modifier. With runningSum a modifier pair carries
// the sum of the modifiers so far: two that map to 1 and 2 give 1, 3 instead of 1, 2.
KVDevice::KeyPairs KVKeyActionPerformer::devicePairs(const QList<unsigned short> &codes, bool runningSum)
{
    HotkeyKeyValueHandler *handler = HotkeyKeyValueHandler::instance();
    KVDevice::KeyPairs pairs;
    unsigned char mask = 0;
    for (unsigned short code : codes) {
        if (handler->isModifiers(code)) {
            const unsigned char own = handler->mapToHardwareModifiersKey(code);
            mask = static_cast<unsigned char>(mask + own);
            pairs.append({runningSum ? mask : own, true});
        } else {
            pairs.append({handler->mapToHardwareKey(code), false});
        }
    }
    return pairs;
}

// Walks the running-sum press pairs backwards from the one before the last, then adds the last
// one. Pressed pairs 1, 3, K come out as 3, 1, K; a single pair is returned as it is.
KVDevice::KeyPairs KVKeyActionPerformer::deviceReleasePairs(const QList<unsigned short> &codes)
{
    const KVDevice::KeyPairs pressed = devicePairs(codes, true);
    KVDevice::KeyPairs pairs;
    for (int i = int(pressed.size()) - 2; i >= 0; --i)
        pairs.append(pressed.at(i));
    if (!pressed.isEmpty())
        pairs.append(pressed.last());
    return pairs;
}

QList<unsigned short> KVKeyActionPerformer::heldCodes() const
{
    QMutexLocker lock(&heldMutex);
    return held;
}

// The timer presses the same main key again and again, so a code enters held just once and later
// gets one key up from releaseHeld.
void KVKeyActionPerformer::press(const QList<unsigned short> &codes)
{
    SimulatedKeyboardEvent keyboard;
    for (unsigned short code : codes) {
        keyboard.sendKeyDown(code);
        QMutexLocker lock(&heldMutex);
        if (!held.contains(code))
            held << code;
    }
}

// Swapping the list out under the lock empties held at once, so a second call sends nothing, and
// the key events go out without the mutex being locked.
void KVKeyActionPerformer::releaseHeld()
{
    QList<unsigned short> codes;
    {
        QMutexLocker lock(&heldMutex);
        codes.swap(held);
    }
    SimulatedKeyboardEvent keyboard;
    for (unsigned short code : std::as_const(codes))
        keyboard.sendKeyUp(code);
}

// Stopping alone is not enough: the handler of the key that last used the shared timer would stay
// connected and run again once another key starts it.
void KVKeyActionPerformer::stopHotkeyTimer()
{
    KVActionCanvasLabel::hotkeyTimer.stop();
    QObject::disconnect(&KVActionCanvasLabel::hotkeyTimer, &KVTimer::timeout, nullptr, nullptr);
}

// The first tick comes after `first` ms, and that tick then switches the timer to `interval`; a
// long press thus repeats after 400 ms and then about every 40 ms. The key is recorded as the
// timer's owner for hotkeyDown.
void KVKeyActionPerformer::startHotkeyRepeat(int first, int interval)
{
    KVTimer &timer = KVActionCanvasLabel::hotkeyTimer;
    connect(&timer, &KVTimer::timeout, this, [this, interval] {
        KVTimer &timer = KVActionCanvasLabel::hotkeyTimer;
        if (timer.interval() != interval)
            timer.setInterval(interval);
        // The codes are read anew on each tick, so a changed setting takes effect while repeating.
        // Just the last one is pressed again, as the modifiers are still down.
        const QList<unsigned short> codes = hotkeyCodes(0);
        if (!codes.isEmpty())
            press({codes.last()});
    });
    timer.setSingleShot(false);
    timer.start(first);
    KVActionCanvasLabel::hotkeyTimerOFF = key;
}

void KVKeyActionPerformer::hotkeyDown()
{
    const QList<unsigned short> codes = hotkeyCodes(0);
    if (codes.isEmpty())
        return;
    const int mode = data.getSettings().value(QLatin1String("hotkeyRadioButtonIndex")).toInt(-1);
    if (mode != 1) {
        // Press, and every mode a key does not offer: one whole press.
        QList<unsigned short> list = codes;
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(list, false);
        return;
    }
    // If this key already owns the running timer, the call ends the repetition without a new
    // press. If another key owns it, the timer is taken over and the press goes on.
    if (KVActionCanvasLabel::hotkeyTimer.isActive()) {
        stopHotkeyTimer();
        if (KVActionCanvasLabel::hotkeyTimerOFF == key) {
            KVActionCanvasLabel::hotkeyTimerOFF = nullptr;
            return;
        }
    }
    press(codes);
    startHotkeyRepeat(kLongPressFirstMs, kLongPressRepeatMs);
}

// Stops the shared timer whichever key started it, and clears hotkeyHeld so that the next
// hotkeySingle presses instead of releasing.
void KVKeyActionPerformer::hotkeyUp()
{
    if (KVActionCanvasLabel::hotkeyTimer.isActive())
        stopHotkeyTimer();
    hotkeyHeld = false;
    releaseHeld();
}

// In mode 1 this is a toggle: one call presses the keys and starts repeating, the next stops the
// timer and releases them. Other modes send one whole press.
void KVKeyActionPerformer::hotkeySingle()
{
    const QList<unsigned short> codes = hotkeyCodes(0);
    if (codes.isEmpty())
        return;
    const int mode = data.getSettings().value(QLatin1String("hotkeyRadioButtonIndex")).toInt(-1);
    if (mode != 1) {
        QList<unsigned short> list = codes;
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(list, false);
        return;
    }
    if (KVActionCanvasLabel::hotkeyTimer.isActive())
        stopHotkeyTimer();
    if (hotkeyHeld) {
        hotkeyHeld = false;
        releaseHeld();
        return;
    }
    press(codes);
    hotkeyHeld = true;
    startHotkeyRepeat(kToggleRepeatMs, kToggleRepeatMs);
}

// Sends the hotkey stored under Index, then stores the other index, so calls alternate 0, 1, 0.
// Any index other than 0 leads back to 0, and the switch happens even if the hotkey is empty.
void KVKeyActionPerformer::alternateHotkey()
{
    QJsonObject settings = data.getSettings();
    const int index = settings.value(QLatin1String("Index")).toInt(0);
    QList<unsigned short> codes = hotkeyCodes(index);
    if (!codes.isEmpty())
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, false);
    const int next = index == 0 ? 1 : 0;
    settings.insert(QStringLiteral("Index"), next);
    key->setSettings(settings);
    emit key->sigHotkeySwitchRadio(key, next);
    key->tryToStartMotionGraphMovie();
    key->updateThisPixmap();
    key->sendThisPixmap();
}

void KVKeyActionPerformer::deviceHotkeyDown()
{
    QList<unsigned short> codes = hotkeyCodes(0);
    if (hasFunctionKey(codes)) {
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, false);
        return;
    }
    KVDevice *device = data.getCurrentDevice();
    if (!device || !device->isHidDeviceOpen())
        return;
    device->addKeyboardDownCommand(devicePairs(codes, false));
    deviceHeld = codes;
}

void KVKeyActionPerformer::deviceHotkeyUp()
{
    // The codes noted at the press are released, not the current settings, which may have changed
    // since. They are forgotten even when the device is closed, so a later call cannot send an old
    // release.
    const QList<unsigned short> codes = deviceHeld;
    deviceHeld.clear();
    KVDevice *device = data.getCurrentDevice();
    if (codes.isEmpty() || !device || !device->isHidDeviceOpen())
        return;
    device->addKeyboardUpCommand(deviceReleasePairs(codes));
}

void KVKeyActionPerformer::deviceHotkeySingle(const QList<unsigned short> &codes)
{
    if (hasFunctionKey(codes)) {
        QList<unsigned short> list = codes;
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(list, false);
        return;
    }
    KVDevice *device = data.getCurrentDevice();
    if (!device || !device->isHidDeviceOpen())
        return;
    device->addKeyboardDownCommand(devicePairs(codes, true));
    if (codes.isEmpty())
        return;
    // The release goes out even if the key goes first: the device must not
    // keep the keys down.
    QPointer<KVDevice> target = device;
    const KVDevice::KeyPairs release = deviceReleasePairs(codes);
    // The release pairs are computed beforehand and captured by value, and the device is the
    // timer's context, so the callback needs nothing from this object.
    KVClock::singleShot(kDeviceKeyUpMs, device, [target, release] {
        if (target && target->isHidDeviceOpen())
            target->addKeyboardUpCommand(release);
    });
}
