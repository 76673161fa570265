/*
 * Carries out one knob event, a press or a turn by one step, according to the UUID of the knob's
 * action. knob picks the branch: built-in actions act through the device, simulated input, volume
 * control or signals, and other actions are passed to the plugin server by dial. knobGroup does
 * similar work for a list of member actions, where a press selects the next member and a turn runs
 * the selected one. Modifiers and hotkeys held for a moment share held and heldMutex with the
 * keyboard hotkeys. On some models sendRotationImage also shows a short overlay picture, which one
 * shared timer takes away again.
 */
#include "keys/KVKeyActionPerformer.h"

#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyData.h"
#include "keys/KVKnobAcceleration.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/KVTimer.h"
#include "KVLibrary/SimulatedKeyboardEvent.h"
#include "KVLibrary/SimulatedMouseEvent.h"
#include "KVLibrary/TouchBarControl.h"
#include "KVLibrary/VolumeController.h"
#include "plugins/KVPluginServer.h"

#include <QCursor>
#include <QPainter>

// Knob presses and turns, knob operating groups and the overlay picture a
// knob shows while it moves.

namespace {

constexpr int kKnobHotkeyHoldMs = 30;
constexpr int kDialUpMs = 50;
constexpr int kOverlayMs = 400;

// The comparison is exact, so upper and lower case and trailing spaces in a list entry count.
bool isIn(const QString &model, std::initializer_list<const char *> models)
{
    for (const char *entry : models) {
        if (model == QLatin1String(entry))
            return true;
    }
    return false;
}

bool isKnobMediaModel(const QString &model)
{
    return isIn(model, {"Vorsk-Wb7", "Vorsk-Wb8", "Vorsk-Wb5 ", "YR48", "PELTRIXDIALY8", "E742B", "Vorsk-Wb5E ", "Wb5E"});
}

bool isGroupMediaModel(const QString &model)
{
    return isIn(model, {"Vorsk-Wb7", "Vorsk-Wb5 ", "Vorsk-Wb5E ", "Wb5E"});
}

// The fallback is used when the entry is missing or not a number; the text "5" also gives the
// fallback. A number with a fraction, such as 2.5, gives 0, because toInt accepts whole numbers
// only.
int intOf(const QJsonObject &settings, const char *key, int fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : fallback;
}

// Hotkey number of a knob event: 2 press, 1 clockwise, 0 counter-clockwise.
int hotkeyIndex(KnobActionType type)
{
    switch (type) {
    case KnobPress: return 2;
    case KnobRotateRight: return 1;
    case KnobRotateLeft: break;
    }
    return 0;
}

// One single-shot timer serves all knobs. It is created on first use and never deleted, so no
// destructor runs for it when the program ends.
KVTimer &overlayTimer()
{
    static KVTimer *timer = [] {
        auto *t = new KVTimer;
        t->setSingleShot(true);
        return t;
    }();
    return *timer;
}

void sendMediaKey(unsigned short code, int times = 1)
{
    SimulatedKeyboardEvent keyboard;
    for (int i = 0; i < times; ++i)
        keyboard.sendKey(code, false);
}

} // namespace

bool KVKeyActionPerformer::isOverlayModel() const
{
    return isIn(data.getCurrentDeviceUUID(), {"Vorsk-Wb8", "UX37Wb8Y8", "Vorsk-Wb8E"});
}

// A subset of the isOverlayModel list: UX37Wb8Y8 gets overlays but not the direct volume handling
// in knobVolume.
bool KVKeyActionPerformer::isVolumeKnobModel() const
{
    return isIn(data.getCurrentDeviceUUID(), {"Vorsk-Wb8", "Vorsk-Wb8E"});
}

// Does nothing unless the action sits on a knob. The branches are tried from top to bottom, and a
// UUID that matches none of them reaches the plugin server at the end. The pressed flag matters
// just there, as part of a dialRotate event.
void KVKeyActionPerformer::knob(KnobActionType type, bool pressed)
{
    if (data.getController() != QLatin1String("Knob"))
        return;
    const QString uuid = data.action().UUID;
    KVDevice *device = data.getCurrentDevice();
    // A press changes no brightness, yet both display signals still go out for it.
    if (uuid == builtIn("device.brightness")) {
        if (device && type == KnobRotateRight)
            device->increaseBrightness(5);
        else if (device && type == KnobRotateLeft)
            device->decreaseBrightness(5);
        emit key->sigUpdateDeviceBrightnessDisplay(device);
        emit key->sigUpdateActionProgressDisplay(device);
    } else if (uuid == builtIn("system.hotkey") || uuid.startsWith(QLatin1String("com.tollmark.keyvane.knob.hotkey"))) {
        // The three knob events use three hotkeys of one action: a press plays number 2, a
        // clockwise turn number 1 and a counter-clockwise turn number 0.
        knobHotkey(hotkeyCodes(hotkeyIndex(type)), type);
    } else if (isDeviceHotkey(uuid)) {
        deviceHotkeySingle(hotkeyCodes(hotkeyIndex(type)));
    } else if (uuid == builtIn("system.multimedia")) {
        knobMultimedia(type);
    } else if (uuid == builtIn("system.volume")) {
        knobVolume(type);
    } else if (uuid == builtIn("quickcontrol.microphone")) {
        VolumeController volume;
        if (type == KnobPress)
            volume.toggleMicrophoneMute();
        else if (type == KnobRotateRight)
            volume.increaseMicrophoneVolume(2);
        else
            volume.decreaseMicrophoneVolume(2);
        if (isOverlayModel())
            emit key->sigUpdateKnobPressedDisplay(device);
        emit key->sigUpdateActionProgressDisplay(device);
        emit key->sigUpdateActionMicrophoneDisplay(device);
    } else if (uuid == builtIn("page.change")) {
        if (type == KnobPress) {
            // Switching the profile needs a device, while turning the pages does not.
            if (device)
                emit key->sigSwitchToNextProfile(data.getCurrentDeviceUUID());
        } else if (type == KnobRotateRight) {
            emit key->sigNextPage();
        } else {
            emit key->sigPreviousPage();
        }
    } else if (uuid == builtIn("system.KnobOperatingGroup")) {
        key->handleKnobOperatingGroupAction(type);
    } else if (uuid == builtIn("touchbar.volume")) {
        TouchBarControl bar;
        if (type == KnobPress)
            bar.mute();
        else if (type == KnobRotateRight)
            bar.volumeUp();
        else
            bar.volumeDown();
    } else if (uuid == builtIn("touchbar.screen.brightness")) {
        TouchBarControl bar;
        if (type == KnobRotateRight)
            bar.increaseScreenBrightness();
        else if (type == KnobRotateLeft)
            bar.decreaseScreenBrightness();
    } else if (uuid == builtIn("mouse.event")) {
        knobMouse(type);
    } else if (type == KnobPress) {
        // A knob press comes in as a single event, but the plugin is sent a down and an up. The up
        // is therefore sent by a timer 50 ms later, and only if the key still exists by then.
        dial("dialDown");
        QPointer<KVActionCanvasLabel> target = key;
        KVClock::singleShot(kDialUpMs, key, [this, target] {
            if (target)
                dial("dialUp");
        });
    } else {
        dial("dialRotate", type == KnobRotateRight ? 1 : -1, pressed);
    }
}

// Presses the hotkey and lets go of it 30 ms later without blocking the caller. The overlay is
// shown even if no hotkey is set for this direction.
void KVKeyActionPerformer::knobHotkey(const QList<unsigned short> &codes, KnobActionType type)
{
    if (isOverlayModel())
        sendRotationImage(type);
    if (codes.isEmpty())
        return;
    press(codes);
    // The main key goes up first, then the modifiers in order.
    QList<unsigned short> order;
    // Codes Cmd, Shift, K are released as K, Cmd, Shift.
    order << codes.last();
    order << codes.mid(0, codes.size() - 1);
    KVClock::singleShot(kKnobHotkeyHoldMs, this, [this, order] {
        SimulatedKeyboardEvent keyboard;
        for (unsigned short code : order) {
            {
                QMutexLocker lock(&heldMutex);
                // A code no longer in held has already been released elsewhere, for example by
                // releaseHeld, and must not get a second key up. Two quick turns within 30 ms also
                // press a code twice but list it once, so the first timer releases it and the
                // second skips it.
                if (!held.removeOne(code))
                    continue;
            }
            keyboard.sendKeyUp(code);
        }
    });
}

void KVKeyActionPerformer::knobMultimedia(KnobActionType type)
{
    KVDevice *device = data.getCurrentDevice();
    const int function = data.getMultimediaActionIndex();
    // Functions 0 and 18 are both treated as volume; besides them only 22 does anything here.
    const bool volume = function == 0 || function == 18;
    // These models set the loudspeaker level directly, scaled by the acceleration, and return
    // early so that the key-based handling below does not run as well.
    if (isKnobMediaModel(data.getCurrentDeviceUUID())) {
        KVKnobAcceleration &acceleration = KVKnobAcceleration::of(KVKnobAcceleration::KnobMultimedia);
        // begin supplies the step for this event and advance closes it, so the two calls must stay
        // paired around the work.
        const int step = acceleration.begin(type);
        if (volume) {
            VolumeController controller;
            const int level = controller.getLoudspeakerVolume();
            // A turn changes the volume only, without a track key per detent.
            if (type == KnobPress) {
                sendMediaKey(173);
                sendMediaKey(179);
            } else if (level >= 0) {
                // Each turn moves the level by 2 times the step: from 40, a clockwise turn with
                // step 3 sets 46 and a counter-clockwise one 34. A negative level is not used as a
                // starting point, and the volume then stays as it is.
                controller.setLoudspeakerVolume(level + (type == KnobRotateRight ? 2 : -2) * step);
            }
        } else if (function == 22) {
            sendMediaKey(type == KnobPress ? 179 : type == KnobRotateRight ? 176 : 177);
        }
        if ((volume || function == 22) && isVolumeKnobModel())
            sendRotationImage(type);
        acceleration.advance();
        return;
    }
    // The remaining models send one key per event, without acceleration. For volume they also
    // signal the progress display, which the branch above does not.
    if (function == 22) {
        sendMediaKey(type == KnobPress ? 179 : type == KnobRotateRight ? 176 : 177);
        if (isOverlayModel())
            sendRotationImage(type);
    } else if (volume) {
        sendMediaKey(type == KnobPress ? 173 : type == KnobRotateRight ? 175 : 174);
        if (isOverlayModel())
            emit key->sigUpdateKnobPressedDisplay(device);
        emit key->sigUpdateActionProgressDisplay(device);
    }
}

// Works on the volume knob models only; on others the event is dropped. A press sends one key,
// while a turn sets the level directly, using an acceleration separate from the one in
// knobMultimedia.
void KVKeyActionPerformer::knobVolume(KnobActionType type)
{
    if (!isVolumeKnobModel())
        return;
    KVDevice *device = data.getCurrentDevice();
    KVKnobAcceleration &acceleration = KVKnobAcceleration::of(KVKnobAcceleration::KnobVolume);
    const int step = acceleration.begin(type);
    VolumeController controller;
    if (type == KnobPress) {
        sendMediaKey(173);
    } else {
        const int level = controller.getLoudspeakerVolume();
        if (level >= 0)
            controller.setLoudspeakerVolume(level + (type == KnobRotateRight ? 2 : -2) * step);
    }
    if (isOverlayModel())
        emit key->sigUpdateKnobPressedDisplay(device);
    emit key->sigUpdateActionProgressDisplay(device);
    acceleration.advance();
}

// Holds the chosen modifiers down around one mouse event: a press clicks, and a turn moves the
// cursor or scrolls. The modifiers have to go down before the event and up after it, or the event
// would arrive without them.
void KVKeyActionPerformer::knobMouse(KnobActionType type)
{
    const QJsonObject settings = data.getSettings();
    static const std::pair<const char *, unsigned short> modifiers[] = {
        {"Shift", 56}, {"Control", 59}, {"Option", 58}, {"Command", 55}};
    QList<unsigned short> pressedModifiers;
    // Only a stored number 0 switches the modifiers off. If openModifier is missing, the fallback
    // -1 leaves them on.
    if (intOf(settings, "openModifier", -1) != 0) {
        for (const auto &modifier : modifiers) {
            if (settings.value(QLatin1String(modifier.first)).toBool())
                pressedModifiers << modifier.second;
        }
        press(pressedModifiers);
    }
    SimulatedMouseEvent mouse;
    if (type == KnobPress) {
        const int button = data.getMouseEventActionButtonIndex();
        const int x = data.getMouseEventActionXCoordinate();
        const int y = data.getMouseEventActionYCoordinate();
        // Buttons outside 0 to 5 and event indexes other than 0 and 1 do nothing, but modifiers
        // pressed above are still released below.
        if (button >= 0 && button <= 5) {
            const int event = data.getMouseEventActionEventIndex();
            if (event == 0)
                mouse.simulateMouseClick(button, x, y, true, true, false);
            else if (event == 1)
                mouse.simulateMouseDoubleClick(button, x, y, false);
        }
    } else {
        const int sign = type == KnobRotateRight ? 1 : -1;
        const int x = intOf(settings, "xCoordinateKnob", 0);
        const int y = intOf(settings, "yCoordinateKnob", 0);
        if (intOf(settings, "mouseEventIndexKnob", 0) == 1) {
            // The stored values are distances and the turn gives the direction: with x 10 and y 0,
            // a clockwise turn moves the cursor 10 to the right of where it is now, the other 10
            // to the left. If either distance is negative, nothing moves.
            if (x >= 0 && y >= 0) {
                const QPoint cursor = QCursor::pos();
                mouse.simulateMouseMove(cursor.x() + sign * x, cursor.y() + sign * y, true);
            }
        } else {
            const int wheel = intOf(settings, "mouseButtonIndexKnob", 0);
            // Wheel index 0 is passed on as 2 and index 1 as 3. The amount takes its sign from the
            // turn, so 3 becomes -3 counter-clockwise.
            if (wheel == 0 || wheel == 1)
                mouse.simulateMouseWheelMovement(wheel == 0 ? 2 : 3,
                                                 sign * intOf(settings, "amountOfWheelMovementknob", 0));
        }
    }
    SimulatedKeyboardEvent keyboard;
    for (unsigned short code : std::as_const(pressedModifiers)) {
        {
            // The code leaves held before its key up is sent, so a later releaseHeld does not
            // release it again.
            QMutexLocker lock(&heldMutex);
            held.removeOne(code);
        }
        keyboard.sendKeyUp(code);
    }
}

// Any event name other than dialDown and dialUp is sent as a rotation; ticks and pressed are used
// in that case alone.
void KVKeyActionPerformer::dial(const char *event, int ticks, bool pressed)
{
    KVPluginServer *server = KVPluginServer::instance();
    const QString action = key->getActionUUID();
    const QString context = key->getContext();
    const QString device = data.getCurrentDeviceUUID();
    const QJsonObject settings = data.getSettings();
    const QString name = QLatin1String(event);
    if (name == QLatin1String("dialDown"))
        server->dialDown(action, context, device, data.getController(), settings, data.getColumn(), data.getRow());
    else if (name == QLatin1String("dialUp"))
        server->dialUp(action, context, device, data.getController(), settings, data.getColumn(), data.getRow());
    else
        server->dialRotate(action, context, device, settings, data.getColumn(), data.getRow(), ticks, pressed);
}

// A press moves on to the next member and shows its picture without running it. A turn runs the
// selected member with that member's own settings and leaves the selection alone. Both end by
// storing the index.
void KVKeyActionPerformer::knobGroup(KnobActionType type)
{
    KVDevice *device = data.getCurrentDevice();
    const QJsonArray members = data.action().Actions;
    const int count = int(members.size());
    int index = intOf(data.action().Settings, "Index", 0);
    // The stored index can point past the end if the list has become shorter: with 3 members, a
    // stored 3 falls back to 0. This also keeps members.at(index) below within range.
    if (count > 0 && (index < 0 || index >= count))
        index = 0;

    if (type == KnobPress) {
        if (count > 0) {
            // Wraps around at the end: with 3 members, index 2 goes to (2 + 1) % 3 = 0.
            index = (index + 1) % count;
            data.multiActionItemIndex = index;
            QImage picture = key->getMultiActionSendItemImage(index);
            key->sendThisPixmap(picture);
            key->tryToStartMotionGraphMovie();
        }
    } else if (count > 0) {
        data.multiActionItemIndex = index;
        const QJsonObject member = members.at(index).toObject();
        const QString uuid = member.value(QLatin1String("UUID")).toString();
        const QJsonObject settings = member.value(QLatin1String("Settings")).toObject();
        const bool right = type == KnobRotateRight;
        // A member without a UUID is skipped, so it does not reach the plugin branch at the end.
        if (uuid.isEmpty()) {
        } else if (uuid == builtIn("device.brightness")) {
            if (device && right)
                device->increaseBrightness(5);
            else if (device)
                device->decreaseBrightness(5);
            emit key->sigUpdateDeviceBrightnessDisplay(device);
            emit key->sigUpdateActionProgressDisplay(device);
        } else if (uuid == builtIn("system.hotkey") || uuid.startsWith(QLatin1String("com.tollmark.keyvane.knob.hotkey"))) {
            // Codes come from the member's UUID and settings, as data.action() is the group
            // itself. Index 1 is clockwise and 0 counter-clockwise, the same as in hotkeyIndex;
            // number 2 is not used because a press selects the next member.
            QList<unsigned short> codes = hotkeyCodes(uuid, settings, right ? 1 : 0);
            if (isOverlayModel())
                sendRotationImage(type);
            if (!codes.isEmpty())
                SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, false);
        } else if (isDeviceHotkey(uuid)) {
            deviceHotkeySingle(hotkeyCodes(uuid, settings, right ? 1 : 0));
        } else if (uuid == builtIn("system.multimedia")) {
            // A missing actionIdx counts as 0 and therefore as volume.
            const int function = intOf(settings, "actionIdx", 0);
            const bool volume = function == 0 || function == 18;
            if (isGroupMediaModel(data.getCurrentDeviceUUID())) {
                KVKnobAcceleration &acceleration = KVKnobAcceleration::of(KVKnobAcceleration::GroupMultimedia);
                const int step = acceleration.begin(type);
                if (volume) {
                    // Acceleration works by repetition here: a step of 3 sends the volume key
                    // three times. Function 22 below sends its key once whatever the step is,
                    // though its turn still counts towards the acceleration.
                    sendMediaKey(right ? 175 : 174, step);
                    if (isVolumeKnobModel())
                        emit key->sigUpdateKnobPressedDisplay(device);
                    emit key->sigUpdateActionProgressDisplay(device);
                } else if (function == 22) {
                    sendMediaKey(right ? 176 : 177);
                    if (isVolumeKnobModel())
                        sendRotationImage(type);
                }
                acceleration.advance();
            } else if (volume) {
                sendMediaKey(right ? 175 : 174);
                if (isVolumeKnobModel())
                    emit key->sigUpdateKnobPressedDisplay(device);
                emit key->sigUpdateActionProgressDisplay(device);
            } else if (function == 22) {
                sendMediaKey(right ? 176 : 177);
                if (isVolumeKnobModel())
                    sendRotationImage(type);
            }
        } else if (uuid == builtIn("system.volume")) {
            // Like knobVolume, this acts on the volume knob models only, but it repeats a key
            // instead of setting the level and has its own acceleration.
            if (isVolumeKnobModel()) {
                KVKnobAcceleration &acceleration = KVKnobAcceleration::of(KVKnobAcceleration::GroupVolume);
                const int step = acceleration.begin(type);
                sendMediaKey(right ? 175 : 174, step);
                emit key->sigUpdateKnobPressedDisplay(device);
                emit key->sigUpdateActionProgressDisplay(device);
                acceleration.advance();
            }
        } else if (uuid == builtIn("quickcontrol.microphone")) {
            VolumeController volume;
            if (right)
                volume.increaseMicrophoneVolume(2);
            else
                volume.decreaseMicrophoneVolume(2);
            if (isOverlayModel())
                emit key->sigUpdateKnobPressedDisplay(device);
            emit key->sigUpdateActionProgressDisplay(device);
            emit key->sigUpdateActionMicrophoneDisplay(device);
        } else if (uuid == builtIn("page.change")) {
            if (right)
                emit key->sigNextPage();
            else
                emit key->sigPreviousPage();
        } else if (uuid == builtIn("mouse.event")) {
            const int button = intOf(settings, "mouseButtonIndex", -1);
            // A stored amount of 2 becomes -2 on a counter-clockwise turn. A missing button gives
            // -1 and no scrolling.
            const int amount = intOf(settings, "amountOfWheelMovement", 0) * (right ? 1 : -1);
            if (button == 0 || button == 1)
                SimulatedMouseEvent().simulateMouseWheelMovement(button == 0 ? 2 : 3, amount);
        } else {
            dial("dialRotate", right ? 1 : -1, false);
        }
    }

    // Written after turns as well as presses, so an index corrected above is stored too and the
    // selection is there for the next event.
    data.action().Settings.insert(QStringLiteral("Index"), index);
    data.saveActionData();
}

// Draws the symbol for the event over the key's current picture and queues the result for sending.
// The shared timer is restarted on each call, so during a quick series of turns the overlay stays
// until 400 ms after the last one.
void KVKeyActionPerformer::sendRotationImage(KnobActionType type)
{
    // The plain picture of the knob that moved last comes back after the pause.
    KVTimer &timer = overlayTimer();
    timer.stop();
    // Without this, each turn would add one more handler, and a single timeout would send the
    // plain picture several times.
    QObject::disconnect(&timer, &KVTimer::timeout, nullptr, nullptr);
    QPointer<KVActionCanvasLabel> target = key;
    // With the key as context, Qt drops the connection when the key is destroyed.
    QObject::connect(&timer, &KVTimer::timeout, key, [target] {
        if (target)
            target->sendThisPixmap();
    });
    timer.start(kOverlayMs);

    const char *overlayPath = nullptr;
    switch (type) {
    case KnobPress: overlayPath = ":/images/knob_press2.png"; break;
    case KnobRotateRight: overlayPath = ":/images/knob_dextro2.png"; break;
    case KnobRotateLeft: overlayPath = ":/images/knob_levo2.png"; break;
    }
    // Held until the function returns, so that fetching the picture, painting on it and queueing
    // the record form one step for other users of this mutex.
    QMutexLocker lock(&KVActionCanvasLabel::sendImageMutex);
    QImage picture = key->getThisImage(true);
    const QImage overlay(QString::fromLatin1(overlayPath));
    // The timer is already running here, so the plain picture is sent again even if no overlay
    // could be loaded.
    if (overlay.isNull())
        return;
    // Painting needs a real image, so a null picture is left alone, and a record without data is
    // not queued.
    if (!picture.isNull()) {
        QPainter painter(&picture);
        painter.drawImage(0, 0, overlay);
    }
    const ImageStruct record = key->imageRecord(picture.size(), picture);
    if (!record.imageData.isEmpty())
        key->queueRecord(record);
}
