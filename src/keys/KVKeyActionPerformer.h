#pragma once

#include "keys/KnobActionType.h"
#include "KVLibrary/KVDevice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class KVActionCanvasLabel;
class KVKeyData;
class KVKeyRepeatWorker;
class KVMultiActionRunner;

// Performs the action of one key: built-in actions on key down, key up and
// single events, hotkeys and their repetition, knob events, and the start and
// stop of multi-action runs. It keeps what the key holds down (simulated key
// codes and a device hotkey) and lets go of it on the key's release, when the
// key's device closes, when the key goes and when the program ends.
class KVKeyActionPerformer : public QObject
{
    Q_OBJECT
public:
    KVKeyActionPerformer(KVKeyData &data, KVActionCanvasLabel *key);
    ~KVKeyActionPerformer() override;

    // ---- Key events -----------------------------------------------------------
    void keyDown();
    void keyUp();
    void singleEvent(bool pressed, bool released, int releaseDelay);
    void copyPasteText(const QString &text, bool sendEnterKey);
    void sendString(const QString &text, bool sendEnterKey);

    // ---- Hotkeys ----------------------------------------------------------------
    // Modifiers first in a fixed order, the main key last.
    static QList<unsigned short> hotkeyCodes(const QString &actionUUID, const QJsonObject &settings, int index);
    QList<unsigned short> hotkeyCodes(int index) const;
    // Device keyboard pairs of the codes. With `runningSum` each modifier
    // carries the mask of every modifier up to it.
    static KVDevice::KeyPairs devicePairs(const QList<unsigned short> &codes, bool runningSum);
    // The release order of the running-sum pairs: all but the last in
    // reverse, then the last.
    static KVDevice::KeyPairs deviceReleasePairs(const QList<unsigned short> &codes);
    static bool hasFunctionKey(const QList<unsigned short> &codes);
    // Codes this key holds down on the computer, in press order.
    QList<unsigned short> heldCodes() const;

    // ---- Knobs ------------------------------------------------------------------
    void knob(KnobActionType type, bool pressed);
    void knobGroup(KnobActionType type);
    void sendRotationImage(KnobActionType type);
    // A plugin dial event ("dialDown", "dialUp" or "dialRotate").
    void dial(const char *event, int ticks = 0, bool pressed = false);

    // ---- Multi-action runs -------------------------------------------------------
    void startRunner();
    void stopRunner();
    // Clears the flags of the oldest run; true when there was one.
    bool endOldestRun();

    // Lets go of everything the key holds or runs, waiting for its threads.
    void shutdown();

    // ---- Actions shared with the runner (any thread) ------------------------------
    static void performMouse(const QJsonObject &settings);
    static void openWebsite(const QJsonObject &settings);
    static void openFile(const QJsonObject &settings);
    static bool performSystemControl(const QString &actionUUID);
    static bool isSimulatedHotkey(const QString &actionUUID);
    static bool isDeviceHotkey(const QString &actionUUID);
    static bool isTextAction(const QString &actionUUID);
    static bool isOBSAction(const QString &actionUUID);
    static QString builtIn(const char *suffix);

private:
    enum class Path
    {
        KeyDown,
        Single,
    };

    bool available(QString *uuid) const;
    // False for actions the plugin host performs.
    bool performBuiltIn(const QString &uuid, Path path);
    void switchProfile(Path path);
    void performMedia(bool repeat);
    void openApplication();
    void playAudio();
    void performText();
    void performRoutine();

    // Simulated and device hotkeys.
    void hotkeyDown();
    void hotkeyUp();
    void hotkeySingle();
    void alternateHotkey();
    void deviceHotkeyDown();
    void deviceHotkeyUp();
    void deviceHotkeySingle(const QList<unsigned short> &codes);
    void stopHotkeyTimer();
    void startHotkeyRepeat(int first, int interval);
    void press(const QList<unsigned short> &codes);
    void releaseHeld();

    // Brightness and volume repetition.
    void startRepeat(bool brightness);
    void stopRepeat();
    void brightnessStep(int actionIdx);

    // Knobs.
    void knobHotkey(const QList<unsigned short> &codes, KnobActionType type);
    void knobMultimedia(KnobActionType type);
    void knobVolume(KnobActionType type);
    void knobMouse(KnobActionType type);
    bool isOverlayModel() const;
    bool isVolumeKnobModel() const;

    KVKeyData &data;
    KVActionCanvasLabel *key;

    mutable QMutex heldMutex;
    QList<unsigned short> held;
    QList<unsigned short> deviceHeld;
    bool hotkeyHeld = false;

    std::unique_ptr<KVKeyRepeatWorker> repeatWorker;

    QList<QPointer<KVMultiActionRunner>> runners;
    bool isShutDown = false;

    friend class KVMultiActionRunner;
};
