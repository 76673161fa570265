/*
 * Supplies the shared pieces for tests that press keys and then look at the effects. A plugin
 * folder declares the built-in action ids plus a marker, a client connects as that plugin, and the
 * device layer's recorded calls and the key's signals are turned into plain strings to compare.
 * The reading helpers empty what they return, so a check covers what happened since the previous
 * read. Install the folder before starting the client, which is given that folder, and attach a
 * signal log after the key has been set up.
 */
#pragma once

#include "PluginClient.h"
#include "KeyPictureFixture.h"
#include "keys/KVClockWait.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "ManualClock.h"
#include "plugins/KVPluginServer.h"

#include <QSignalSpy>
#include <QWebSocket>

// Keys that perform their actions, what they did to the computer and the
// device, and a plugin that hears them.
namespace PerformFixture {

using namespace KeySlotFixture;
using namespace KeyPictureFixture;

inline QString builtIn(const QString &suffix)
{
    return "com.brightwell.keyvane." + suffix;
}

// The action a plugin client declares to mark the end of what it heard.
inline QString markerAction()
{
    return QStringLiteral("com.example.perform.marker");
}

// Every built-in action the tests place on keys, declared by a plugin folder
// so that the plugin manager knows them.
inline QString installBuiltIns(const QStringList &extra = {}, bool marker = true)
{
    // Suffixes only: builtIn() adds the common prefix. A test that places another built-in action
    // on a key needs its suffix here or its full id in extra, otherwise the plugin manager has no
    // declaration for it.
    static const QStringList suffixes = {
        "profile.backtoparent", "profile.openchild", "profile.rotate", "page.previous", "page.next", "page.goto",
        "device.brightness", "system.website", "system.hotkey", "hardware.system.hotkey", "system.hotkeySwitch",
        "system.super.hotkey", "system.open", "system.openApps", "system.text", "system.password",
        "system.multimedia", "mouse.event", "soundboard.playaudio", "soundboard.stopaudioplay", "touchbar.mute",
        "touchbar.dndmode", "multiactions.routine", "multiactions.random", "multiactions.delay", "obsstudio.record",
        "youtube.chatmessage", "youtube.viewers", "system.volume", "quickcontrol.microphone", "page.change",
        "system.KnobOperatingGroup", "touchbar.volume", "touchbar.screen.brightness"};
    QJsonArray actions;
    for (const QString &suffix : suffixes)
        actions.append(QJsonObject{{"UUID", builtIn(suffix)}});
    for (const QString &uuid : extra)
        actions.append(QJsonObject{{"UUID", uuid}});
    // The event reader of PluginClient stops at this action, so marker may be false only for a
    // folder whose client does not read events that way.
    if (marker)
        actions.append(QJsonObject{{"UUID", markerAction()}});
    return plugin("builtins.kvPlugin", actions);
}

inline ushort code(const char *symbol)
{
    // The symbols, such as "⌘" or "R⌥", lie outside ASCII, so they are decoded as UTF-8 before the
    // lookup.
    return HotkeyKeyValueHandler::instance()->getValue_Show(QString::fromUtf8(symbol));
}

// What the record backends of the device layer saw, emptied.
inline QStringList takeCalls()
{
    // Copied before the recorder is cleared. A second call straight after the first returns an
    // empty list, so don't use this inside a macro that evaluates its expression repeatedly.
    const QStringList calls = PlatformSimulation::instance()->calls();
    PlatformSimulation::instance()->clearCalls();
    return calls;
}

// Names and arguments of the key's signals, as texts, in emission order.
class SignalLog : public QObject
{
public:
    explicit SignalLog(KVActionCanvasLabel *key)
    {
        // Each connected lambda holds its own copy of this helper, which writes through this. The
        // log is also the context object of every connection, so destroying the log before the key
        // disconnects it.
        auto add = [this](const QString &text) { entries << text; };
        connect(key, &KVActionCanvasLabel::doubleClickedReturnAction, this, [add] { add("return"); });
        connect(key, &KVActionCanvasLabel::doubleClickedFolderAction, this, [add] { add("folder"); });
        connect(key, &KVActionCanvasLabel::sigShowSelectActionTipsWidget, this, [add] { add("tips"); });
        // The signal is overloaded, so qOverload picks the form. This one has no page and gives
        // "profile Vorsk-Wb8 PreviousScene"; the next gives "profile Vorsk-Wb8 other 2".
        connect(key, qOverload<QString, QString>(&KVActionCanvasLabel::sigSwitchProfile), this,
                [add](const QString &device, const QString &profile) { add("profile " + device + " " + profile); });
        connect(key, qOverload<QString, QString, int>(&KVActionCanvasLabel::sigSwitchProfile), this,
                [add](const QString &device, const QString &profile, int page) {
                    add(QString("profile %1 %2 %3").arg(device, profile).arg(page));
                });
        connect(key, &KVActionCanvasLabel::sigSwitchToNextProfile, this,
                [add](const QString &device) { add("next profile " + device); });
        connect(key, &KVActionCanvasLabel::sigPreviousPage, this, [add] { add("previous page"); });
        connect(key, &KVActionCanvasLabel::sigNextPage, this, [add] { add("next page"); });
        connect(key, &KVActionCanvasLabel::sigGotoPage, this, [add](int page) { add(QString("page %1").arg(page)); });
        connect(key, &KVActionCanvasLabel::sigUpdateActionProgressDisplay, this, [add] { add("progress"); });
        connect(key, &KVActionCanvasLabel::sigUpdateKnobPressedDisplay, this, [add] { add("knob pressed"); });
        connect(key, &KVActionCanvasLabel::sigUpdateDeviceBrightnessDisplay, this, [add] { add("brightness"); });
        connect(key, &KVActionCanvasLabel::sigUpdateActionMicrophoneDisplay, this, [add] { add("microphone"); });
        connect(key, &KVActionCanvasLabel::sigStartAudioPlay, this,
                [add](KVActionCanvasLabel *, int index) { add(QString("play %1").arg(index)); });
        // An empty id adds no trailing space, so a stop without an id reads exactly "stop audio".
        connect(key, &KVActionCanvasLabel::sigStopAudioPlay, this,
                [add](const QString &id) { add("stop audio" + (id.isEmpty() ? QString() : " " + id)); });
        connect(key, &KVActionCanvasLabel::sigKeyDownForPrivatePluginAction, this,
                [add](const QString &uuid, const QJsonObject &, bool inMulti) {
                    // The flag is formatted as a number, giving 0 or 1 at the end of the text.
                    add(QString("obs %1 %2").arg(uuid).arg(inMulti));
                });
        connect(key, &KVActionCanvasLabel::sigSendYouTubeChatMessage, this,
                [add](const QString &message) { add("chat " + message); });
        connect(key, &KVActionCanvasLabel::sigGetYouTubeViewersCounts, this, [add] { add("viewers"); });
        connect(key, &KVActionCanvasLabel::sigHotkeySwitchRadio, this,
                [add](KVActionCanvasLabel *, int index) { add(QString("switch radio %1").arg(index)); });
        connect(key, &KVActionCanvasLabel::sigUpdatePropertyInspectorStep, this,
                [add](int index) { add(QString("step %1").arg(index)); });
    }

    QStringList take()
    {
        const QStringList taken = entries;
        entries.clear();
        return taken;
    }

    QStringList entries;
};

// A plugin on a loopback socket that keeps every event the server sends it.
struct PluginClient : KVTest::PluginClient
{
    // The marker bounds the read: an empty list means that no event came before it. This works
    // only if the client's folder declares the marker action.
    QList<QJsonObject> events() { return takeUntilMarker(markerAction()); }
};

inline QStringList eventNames(const QList<QJsonObject> &events)
{
    QStringList names;
    // An event without a name gives an empty string, so the list keeps one entry for each event.
    for (const QJsonObject &event : events)
        names << event.value("event").toString();
    return names;
}

// Moves the clock once the key's worker threads are parked in their waits.
inline void advanceParked(KVTest::ManualClock &clock, qint64 ms, int workers = 1)
{
    (void)QTest::qWaitFor([workers] { return KVClockWait::parked() >= workers; }, 2000);
    // The result of the wait is dropped: after 2000 ms of real time the clock moves anyway, and a
    // worker that never parked shows up in the caller's next comparison. Time moved before a
    // worker starts waiting may not count towards its wait, hence the order.
    clock.advance(ms);
}

} // namespace PerformFixture
