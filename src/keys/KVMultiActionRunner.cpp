/*
 * Plays a key's list of actions on a thread of its own, once or in cycles. The constructor takes a
 * snapshot of the key's data and registers the run's two flags with the key; run() then hands the
 * steps one by one to performStep, whose StepEnd tells which pauses are still due. Pauses use the
 * key's mutex and wait condition, so run() holds that mutex around its loops. Changes to the key's
 * data and socket messages are queued to the key's thread with copied values. Codes left pressed
 * down are noted in a list shared by all runs.
 */
#include "keys/KVMultiActionRunner.h"

#include "keys/KVActionCanvasLabel.h"
#include "keys/KVClockWait.h"
#include "keys/KVKeyActionPerformer.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/SimulatedKeyboardEvent.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QStandardPaths>
#include <QWebSocket>

#include <mutex>

namespace {

constexpr unsigned short kReturnKey = 36;
constexpr int kKeyDownPauseMs = 20;

// Only a JSON number is taken: the string "5" gives the fallback. A number with a fraction passes
// the test, and toInt() makes 0 of it.
int intOf(const QJsonObject &object, const char *key, int fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : fallback;
}

// Only true and false count; a 1 or a "true" gives the fallback.
bool boolOf(const QJsonObject &object, const char *key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

QString builtIn(const char *suffix)
{
    return KVKeyActionPerformer::builtIn(suffix);
}

// Codes that steps of any run pressed down and no step released yet. They
// stay down after their run, for a later routine to release; only the end of
// the program lets go of them.
struct RoutineHeld
{
    QMutex mutex;
    // Holds each code once, in the order of pressing.
    QList<unsigned short> codes;
    bool releaseAtQuit = false;
};

RoutineHeld &routineHeld()
{
    static RoutineHeld held;
    return held;
}

void releaseRoutineHeld()
{
    QList<unsigned short> codes;
    {
        // The list is emptied under the lock and the key events go out after it, so no other run
        // waits for them and a second call has nothing to release.
        QMutexLocker lock(&routineHeld().mutex);
        codes.swap(routineHeld().codes);
    }
    SimulatedKeyboardEvent keyboard;
    for (unsigned short code : std::as_const(codes))
        keyboard.sendKeyUp(code);
}

void noteRoutineDown(unsigned short code)
{
    RoutineHeld &held = routineHeld();
    QMutexLocker lock(&held.mutex);
    if (!held.codes.contains(code))
        held.codes << code;
    // Connected once for all runs. Without an application object the flag stays false, and the
    // next pressed code tries again.
    if (!held.releaseAtQuit && QCoreApplication::instance()) {
        held.releaseAtQuit = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                         releaseRoutineHeld);
    }
}

void noteRoutineUp(unsigned short code)
{
    QMutexLocker lock(&routineHeld().mutex);
    routineHeld().codes.removeAll(code);
}

} // namespace

// The flags are shared pointers, so a holder of the registry's copies can still clear them after
// this runner is gone. They are registered here rather than in run(), so a stop that comes before
// the thread has started is seen by its first check.
KVMultiActionRunner::KVMultiActionRunner(KVActionCanvasLabel *owner, QObject *parent)
    : QThread(parent)
    , key(owner)
    , stepFlag(std::make_shared<std::atomic_bool>(true))
    , cycleFlag(std::make_shared<std::atomic_bool>(true))
{
    // run() works on these copies; later changes to the key's list or settings do not reach a run
    // that has begun.
    device = key->getCurrentDevice();
    model = key->getCurrentDeviceUUID();
    location = key->getLocation();
    locationKey = QString::number(location);
    actions = key->getMultiActionData();
    steering = key->getSettings();
    cycleEnabled = key->getmultiactionCycleIndex();
    cycleNumber = key->getmultiactionCycleNumberIndex();
    cycleDelay = key->getmultiactionCycleDelayIndex();
    QMutexLocker lock(&key->multiActionRunFlagsMutex);
    key->multiActionRunFlags[locationKey] << stepFlag << cycleFlag;
}

KVMultiActionRunner::~KVMultiActionRunner()
{
    *stepFlag = false;
    *cycleFlag = false;
    // The members must last until run() has returned. So must the key, whose mutexes and flag
    // registry run() uses up to its last lines.
    wait();
}

// Only the cycle flag stops a run. The step flag ends the current pass, and run() sets it again
// for the next one.
bool KVMultiActionRunner::stopped() const
{
    return !cycleFlag->load();
}

// Returns false when the run was stopped. The caller must hold key->multiActionMutex, as run()
// does for every step. A pause of zero or less does not wait but still reports a stop.
bool KVMultiActionRunner::waitFor(qint64 ms)
{
    if (ms <= 0)
        return !stopped();
    return KVClockWait::until(key->multiActionMutex, key->multiActionWaitCondition, KVClock::nowMs() + ms,
                              [this] { return stopped(); });
}

void KVMultiActionRunner::run()
{
    {
        QMutexLocker lock(&key->multiActionMutex);
        // Numbers below 2, negative ones included, mean a single pass; a cycle delay of zero or
        // less becomes 100 ms.
        const int passes = cycleNumber < 2 ? 1 : cycleNumber;
        const int pause = cycleDelay <= 0 ? 100 : cycleDelay;
        const bool cycling = cycleEnabled == 1;
        int passCount = 0;
        while (*cycleFlag) {
            *stepFlag = true;
            // Steps are taken off a copy, so the full list remains for StepIndex and for the next
            // pass. An ActionID that pluginStep adds to the list is picked up by that next pass.
            QJsonArray work = actions;
            const bool stepMode = intOf(steering, "Step", 0) == 1;
            int counter = 0;
            while (*stepFlag && !stopped()) {
                if (work.isEmpty()) {
                    *stepFlag = false;
                    break;
                }
                QJsonObject step = work.takeAt(0).toObject();
                const int delay = intOf(step.value(QLatin1String("Settings")).toObject(), "delay", 0);
                if (delay > 0 && !waitFor(delay))
                    break;
                // Steps leave the front one at a time, so outside step mode the counter is the
                // step's index in actions.
                int position = counter;
                if (stepMode) {
                    // Step mode performs one entry per pass and remembers where to go on. With
                    // three actions the stored index goes 1, 2, 3; a stored 3 is out of range and
                    // starts again at entry 0. The list is not empty here, so entry 0 exists.
                    int i = intOf(steering, "StepIndex", 0);
                    if (i < 0 || i >= actions.size())
                        i = 0;
                    step = actions.at(i).toObject();
                    position = i;
                    steering.insert(QStringLiteral("StepIndex"), i + 1);
                    // The queued call may run after this runner is gone, so it captures the key
                    // and a copy, not this.
                    const QJsonObject settings = steering;
                    KVActionCanvasLabel *target = key;
                    QMetaObject::invokeMethod(key, [target, settings] { target->setSettings(settings); },
                                              Qt::QueuedConnection);
                    emit key->sigUpdatePropertyInspectorStep(i + 1);
                    // A delay entry uses up the pass in step mode without reaching performStep;
                    // the index has already moved past it.
                    if (step.value(QLatin1String("UUID")).toString() == builtIn("multiactions.delay")) {
                        *stepFlag = false;
                        break;
                    }
                }
                const QJsonObject delays = step.value(QLatin1String("MultiActionDelays")).toObject();
                const int delay1 = intOf(delays, "Delay1", 1);
                const int delay2 = intOf(delays, "Delay2", 30);
                const QString uuid = step.value(QLatin1String("UUID")).toString();
                // A step without a UUID does nothing but still takes its pauses.
                const StepEnd end = uuid.isEmpty() ? StepEnd::WaitDelay1 : performStep(uuid, step, position, delay1);
                // Immediate skips both pauses, Waited means that Delay1 has already passed, and
                // WaitDelay1 takes both. Delay2 is left out once the copy is empty: three ordinary
                // steps with the defaults pause 1 + 30 + 1 + 30 + 1 = 63 ms.
                if (end != StepEnd::Immediate) {
                    if (end == StepEnd::WaitDelay1 && !waitFor(delay1))
                        break;
                    if (!work.isEmpty() && !waitFor(delay2))
                        break;
                }
                ++counter;
                if (stepMode)
                    *stepFlag = false;
            }
            if (!cycling) {
                *cycleFlag = false;
                break;
            }
            if (!waitFor(pause))
                break;
            // With passes at 3 the count reaches 3 after the third pass and clears the flag. The
            // pause comes before the count, so it follows the last pass too.
            ++passCount;
            if (passCount >= passes || !*cycleFlag)
                *cycleFlag = false;
        }
    }
    // Only this run's flags leave the registry.
    QMutexLocker lock(&key->multiActionRunFlagsMutex);
    // multiActionMutex was released with the scope above, so this thread does not hold both locks
    // at once.
    const auto entry = key->multiActionRunFlags.find(locationKey);
    if (entry != key->multiActionRunFlags.end()) {
        // Shared pointers compare by address, so the flags of another run at the same location
        // stay.
        entry.value().removeAll(stepFlag);
        entry.value().removeAll(cycleFlag);
        if (entry.value().isEmpty())
            key->multiActionRunFlags.erase(entry);
    }
}

// The first matching branch wins, and a UUID that none of them knows goes to pluginStep. The
// performSystemControl branch has an empty body because the call in its condition does the work.
// Branches that do not return a StepEnd of their own leave Delay1 to run().
KVMultiActionRunner::StepEnd KVMultiActionRunner::performStep(const QString &uuid, const QJsonObject &step,
                                                              int position, int delay1)
{
    const QJsonObject settings = step.value(QLatin1String("Settings")).toObject();
    if (uuid == builtIn("device.brightness")) {
        const int index = intOf(settings, "actionIdx", 0);
        if (device && index == 0)
            device->increaseBrightness(5);
        else if (device && index == 1)
            device->decreaseBrightness(5);
    } else if (uuid == builtIn("system.website")) {
        KVKeyActionPerformer::openWebsite(settings);
    } else if (KVKeyActionPerformer::isSimulatedHotkey(uuid) || uuid == builtIn("system.hotkeySwitch")) {
        softwareHotkey(uuid, settings);
    } else if (KVKeyActionPerformer::isDeviceHotkey(uuid)) {
        return hardwareHotkey(uuid, settings, delay1);
    } else if (uuid == builtIn("system.open")) {
        KVKeyActionPerformer::openFile(settings);
    } else if (uuid == builtIn("system.openApps")) {
        openApplication(settings);
    } else if (KVKeyActionPerformer::isTextAction(uuid)) {
        const QString text = settings.value(QLatin1String("pastedText")).toString();
        const bool enter = boolOf(settings, "isSendingEnter", false);
        if (boolOf(settings, "useCopyAndPaste", false)) {
            // The text is captured by value, as the paste happens later on the key's thread while
            // this run goes on.
            KVActionCanvasLabel *target = key;
            QMetaObject::invokeMethod(key, [target, text, enter] { target->onCopyPasteTextData(text, enter); },
                                      Qt::QueuedConnection);
        } else {
            SimulatedKeyboardEvent keyboard;
            keyboard.sendString(text);
            if (enter)
                keyboard.sendKey(kReturnKey, true);
        }
    } else if (uuid == builtIn("mouse.event")) {
        KVKeyActionPerformer::performMouse(settings);
    } else if (uuid == builtIn("soundboard.playaudio")) {
        const QFileInfo file(settings.value(QLatin1String("path")).toString());
        if (!file.exists())
            qCritical() << "音频文件不存在";
        else if (file.isFile())
            emit key->sigStartAudioPlay(key, position);
        else
            qCritical() << "无法识别当前音频文件路径！";
    } else if (uuid == builtIn("soundboard.stopaudioplay")) {
        emit key->sigStopAudioPlay(QString());
    } else if (KVKeyActionPerformer::performSystemControl(uuid)) {
    } else if (uuid == builtIn("multiactions.delay")) {
        // The result can be ignored: after a stop, run() leaves at its next check. Immediate keeps
        // Delay1 and Delay2 from being added to the delay.
        waitFor(intOf(settings, "delay", 1000));
        return StepEnd::Immediate;
    } else if (KVKeyActionPerformer::isOBSAction(uuid)) {
        emit key->sigKeyDownForPrivatePluginAction(uuid, settings, false);
    } else if (uuid == builtIn("youtube.chatmessage")) {
        emit key->sigSendYouTubeChatMessage(settings.value(QLatin1String("chatmessage")).toString());
    } else if (uuid == builtIn("youtube.viewers")) {
        emit key->sigGetYouTubeViewersCounts();
    } else {
        return pluginStep(uuid, step, position, delay1);
    }
    return StepEnd::WaitDelay1;
}

void KVMultiActionRunner::softwareHotkey(const QString &uuid, const QJsonObject &settings)
{
    QList<unsigned short> codes = KVKeyActionPerformer::hotkeyCodes(uuid, settings, 0);
    const int mode = intOf(settings, "hotkeyRadioButtonIndex", -1);
    const int times = intOf(settings, "executionTimes", 1);
    SimulatedKeyboardEvent keyboard;
    // Mode 0 sends the keys exactly as often as asked, so zero or less sends nothing; mode 1 sends
    // them at least once. Both check for a stop before each repetition. A missing or unknown mode
    // sends them once.
    switch (mode) {
    case 0:
        for (int i = 0; i < times && !stopped(); ++i)
            keyboard.implementSimulateKeyboardInput(codes, false);
        break;
    case 1:
        for (int i = 0; i < qMax(times, 1) && !stopped(); ++i)
            keyboard.implementSimulateKeyboardInput(codes, false);
        break;
    case 2:
        // Held until a step of this or a later run lets go.
        for (unsigned short code : std::as_const(codes)) {
            // A stop only cuts the pauses short; the remaining codes are still pressed and noted.
            // Three codes take about 60 ms otherwise.
            keyboard.sendKeyDown(code);
            noteRoutineDown(code);
            waitFor(kKeyDownPauseMs);
        }
        break;
    case 3:
        // Releases the codes in this step's own settings, so it must list the same codes as the
        // step that pressed them.
        for (unsigned short code : std::as_const(codes)) {
            keyboard.sendKeyUp(code);
            noteRoutineUp(code);
        }
        break;
    default:
        keyboard.implementSimulateKeyboardInput(codes, false);
        break;
    }
}

KVMultiActionRunner::StepEnd KVMultiActionRunner::hardwareHotkey(const QString &uuid, const QJsonObject &settings,
                                                                 int delay1)
{
    QList<unsigned short> codes = KVKeyActionPerformer::hotkeyCodes(uuid, settings, 0);
    // A combination with a function key is simulated on the computer instead of going through the
    // device, and needs no open device.
    if (KVKeyActionPerformer::hasFunctionKey(codes)) {
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, false);
        return StepEnd::WaitDelay1;
    }
    if (!device || !device->isHidDeviceOpen())
        return StepEnd::WaitDelay1;
    device->addKeyboardDownCommand(KVKeyActionPerformer::devicePairs(codes, true));
    if (codes.isEmpty())
        return StepEnd::WaitDelay1;
    // The release goes out even when the run is stopped during the hold.
    waitFor(delay1);
    // Delay1 served as the time the keys were held, so Waited keeps run() from waiting for it
    // again.
    device->addKeyboardUpCommand(KVKeyActionPerformer::deviceReleasePairs(codes));
    return StepEnd::Waited;
}

KVMultiActionRunner::StepEnd KVMultiActionRunner::pluginStep(const QString &uuid, QJsonObject step, int position,
                                                             int delay1)
{
    // Checked before instance() is called, since the manager may already have been released.
    if (KVPluginManager::isInstancePointerRelease())
        return StepEnd::WaitDelay1;
    KVPluginManager *manager = KVPluginManager::instance();
    const QString path = manager->findPluginPathByUUID(uuid);
    if (path.isEmpty() || !manager->getPluginCode(QString(), path).webSocket)
        return StepEnd::WaitDelay1;

    QString actionID = step.value(QLatin1String("ActionID")).toString();
    // The new ID goes into the run's own list, so later passes reuse it, and through the queued
    // call into the key's data.
    if (actionID.isEmpty()) {
        actionID = KVProfileManager::instance()->getTheUniqueActionID();
        step.insert(QStringLiteral("ActionID"), actionID);
        if (position >= 0 && position < actions.size())
            actions.replace(position, step);
        const QJsonArray copy = actions;
        KVActionCanvasLabel *target = key;
        QMetaObject::invokeMethod(key, [target, copy] { target->setMultiActionData(copy); }, Qt::QueuedConnection);
    }

    QString deviceId = Utilities::getDeviceInfo(model).value(QLatin1String("id")).toString();
    if (deviceId.isEmpty())
        deviceId = model;
    const QPoint coordinates = Utilities::getCoordinatesByLocation(model, location);
    // Only an explicit false makes userDesiredState 1; true, a missing entry or another type gives
    // 0.
    const QJsonValue supported = manager->findActionDataFromPluginByUUID(uuid).value(QLatin1String("SupportedInMultiActions"));
    QJsonObject payload{
        {"settings", step.value(QLatin1String("Settings")).toObject()},
        {"coordinates", QJsonObject{{"column", coordinates.x()}, {"row", coordinates.y()}}},
        {"state", intOf(step, "State", 0)},
        {"userDesiredState", supported.isBool() && !supported.toBool() ? 1 : 0},
        {"isInMultiAction", true},
    };
    // The context is the ActionID without its hyphens: "ab-12" becomes "ab12".
    QJsonObject message{
        {"action", uuid},
        {"event", "keyDown"},
        {"context", QString(actionID).remove(QLatin1Char('-'))},
        {"device", deviceId},
        {"payload", payload},
    };
    // The socket belongs to the GUI thread; it is looked up again there.
    const auto send = [this, path](const QJsonObject &message) {
        // The text is made here so that the queued call carries only strings and does not depend
        // on this runner. By the time it runs the manager or the socket may be gone, hence both
        // checks.
        const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
        QMetaObject::invokeMethod(
            key,
            [path, text] {
                if (KVPluginManager::isInstancePointerRelease())
                    return;
                QWebSocket *socket = KVPluginManager::instance()->getPluginCode(QString(), path).webSocket;
                if (socket)
                    socket->sendTextMessage(text);
            },
            Qt::QueuedConnection);
    };
    send(message);
    // keyUp is sent even after a stop, so the plugin is not left with a pressed key. Both messages
    // are queued to the same object and arrive in this order.
    waitFor(delay1);
    message.insert(QStringLiteral("event"), QStringLiteral("keyUp"));
    send(message);
    return StepEnd::Waited;
}

void KVMultiActionRunner::openApplication(const QJsonObject &settings)
{
    const int app = intOf(settings, "appId", 0);
    if (app < 0)
        return;
    // A step opens an entry of its own list; the installed applications only
    // stand in for a step that has none.
    QJsonArray applications = settings.value(QLatin1String("applications")).toArray();
    // Tests for the entry, not for its content: a step with an empty list of its own opens
    // nothing.
    if (!settings.contains(QLatin1String("applications")))
        applications = applicationList().value(QLatin1String("applications")).toArray();
    if (app >= applications.size())
        return;
    Utilities::OpenApp(applications.at(app).toObject().value(QLatin1String("path")).toString());
}

QJsonObject KVMultiActionRunner::applicationList()
{
    static std::once_flag once;
    static QJsonObject list;
    // Built once per program run; runs that ask at the same time wait for the first to finish.
    // Applications installed later do not appear until the next start.
    std::call_once(once, [] {
        const QString folder = QDir::toNativeSeparators(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/images/appsImage");
        QDir().mkpath(folder);
        if (Utilities::pathList.isEmpty())
            Utilities::getApps();
        QJsonArray applications;
        // The lists are read side by side, so the shorter one sets the end: five names and four
        // paths give four entries.
        for (int k = 0; k < Utilities::nameList.size() && k < Utilities::pathList.size(); ++k) {
            const QString path = Utilities::pathList.at(k);
            // The hash turns a path into a valid file name, and the same path gives the same
            // picture file each time.
            const QString file = QString::fromLatin1(
                                     QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex())
                                 + ".jpg";
            const QString image = folder + "/" + file;
            if (k < Utilities::imageList.size())
                Utilities::imageList.at(k).save(image);
            applications.append(QJsonObject{{"name", Utilities::nameList.at(k)}, {"path", path}, {"image", image}});
        }
        list = QJsonObject{{"appId", 0}, {"applications", applications}};
    });
    return list;
}
