/*
 * Turns the UUID of one key's action into work. keyDown() and singleEvent() look the action up in
 * performBuiltIn() and hand it to the label when that returns false; keyUp() ends what a press
 * left running. Repeats and multi-action runs have threads of their own, which must be stopped and
 * waited for before the performer goes. shutdown() does this, and once its flag is set
 * startRepeat() and startRunner() do nothing. The clipboard text kept for restoring is shared by
 * all performers in the process, under a mutex.
 */
#include "keys/KVKeyActionPerformer.h"

#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyData.h"
#include "keys/KVKeyRepeatWorker.h"
#include "keys/KVMultiActionRunner.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/HotkeyKeyValueHandler.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/SimulatedKeyboardEvent.h"
#include "KVLibrary/SimulatedMouseEvent.h"
#include "KVLibrary/TouchBarControl.h"
#include "KVLibrary/WinClipboard.h"
#include "plugins/KVPluginManager.h"
#include "profiles/KVProfileManager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>

namespace {

const QString kPrefix = QStringLiteral("com.brightwell.keyvane.");
constexpr unsigned short kReturnKey = 36;
// The time a pasting application takes to read the clipboard.
constexpr int kClipboardRestoreMs = 500;
constexpr int kPluginKeyUpLongPressMs = 3015;

bool startsWithAny(const QString &uuid, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (uuid.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// The fallback covers a missing key and a value that is not a number, so the text "3" gives the
// fallback too. A number with a fraction passes the test, but toInt() then returns 0 and not the
// fallback.
int intOf(const QJsonObject &settings, const char *key, int fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : fallback;
}

bool boolOf(const QJsonObject &settings, const char *key, bool fallback)
{
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

QString textOf(const QJsonObject &settings, const char *key)
{
    return settings.value(QLatin1String(key)).toString();
}

const QStringList &wb8Models()
{
    static const QStringList models = {QStringLiteral("Vorsk-Wb8"), QStringLiteral("UX37Wb8Y8"),
                                       QStringLiteral("Vorsk-Wb8E")};
    return models;
}

// The clipboard text a paste replaces, restored once the paste was read.
struct ClipboardRestore
{
    QMutex mutex;
    // True from the first paste until its text is put back; while it is true, `original` must not
    // be overwritten.
    bool pending = false;
    // Raised by each paste, so that a restore timer can tell whether it belongs to the latest one.
    quint64 generation = 0;
    QString original;
};

ClipboardRestore &clipboardRestore()
{
    static ClipboardRestore restore;
    return restore;
}

QString clipboardText()
{
    if (PlatformSimulation::isSimulated())
        return PlatformSimulation::instance()->clipboardText();
    // Qt's clipboard needs a QGuiApplication and may be used only from the GUI thread. The cast
    // fails for a plain core application, and the thread test keeps calls from workers away from
    // it.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        app && QThread::currentThread() == app->thread())
        return QGuiApplication::clipboard()->text();
    return QString();
}

} // namespace

// ---- Construction and the end of the key ------------------------------------------

KVKeyActionPerformer::KVKeyActionPerformer(KVKeyData &keyData, KVActionCanvasLabel *owner)
    : data(keyData)
    , key(owner)
{
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { shutdown(); });
    // The connection is made to the device that is current at construction; a device set later is
    // not followed by it.
    if (KVDevice *device = data.getCurrentDevice()) {
        connect(device, &KVDevice::sigClosedHidDeviceConnection, this, [this] {
            stopRepeat();
            if (KVActionCanvasLabel::hotkeyTimerOFF == key)
                stopHotkeyTimer();
            hotkeyHeld = false;
            releaseHeld();
            // The device is closed, so no key-up command can reach it and its codes are just
            // forgotten. The simulated codes are held on the computer and still have to be
            // released, which the call before this does.
            deviceHeld.clear();
        });
    }
}

// The key shuts its performer down before its own members go.
KVKeyActionPerformer::~KVKeyActionPerformer() = default;

void KVKeyActionPerformer::shutdown()
{
    // Both the end of the application and the end of the key can lead here, so a second call must
    // do nothing. The flag is set before anything is stopped, which keeps a new repeat or run from
    // starting meanwhile.
    if (isShutDown)
        return;
    isShutDown = true;
    stopRepeat();
    // The timer's owner is a static member shared by all keys, so only the key that owns it may
    // stop it. Clearing the pointer keeps it from pointing to a label that is gone.
    if (KVActionCanvasLabel::hotkeyTimerOFF == key) {
        stopHotkeyTimer();
        KVActionCanvasLabel::hotkeyTimerOFF = nullptr;
    }
    hotkeyHeld = false;
    releaseHeld();
    KVDevice *device = data.getCurrentDevice();
    // The key-up pairs are sent only over an open connection; the list is cleared in either case.
    if (!deviceHeld.isEmpty() && device && device->isHidDeviceOpen())
        device->addKeyboardUpCommand(deviceReleasePairs(deviceHeld));
    deviceHeld.clear();

    // Runs end at once; a run waiting for the GUI thread gets its answer.
    {
        // The flags are set to false under the mutex and before the wake below, so a run that
        // wakes finds its flag already cleared.
        QMutexLocker lock(&key->multiActionRunFlagsMutex);
        for (const auto &flags : std::as_const(key->multiActionRunFlags)) {
            for (const auto &flag : flags)
                *flag = false;
        }
        key->multiActionRunFlags.clear();
    }
    key->multiActionWaitCondition.wakeAll();
    // The pointers are guarded, so a runner that was deleted meanwhile reads as null and is
    // skipped.
    for (const QPointer<KVMultiActionRunner> &runner : std::as_const(runners)) {
        if (!runner)
            continue;
        // A run may be blocked on a call queued to the application object in this thread, and a
        // plain wait() would then never return. Waiting in steps of 5 ms and delivering those
        // calls in between lets it finish. Calls queued to other objects, such as the finished
        // handler set up in startRunner(), are not delivered by this.
        while (!runner->wait(5))
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        // The thread has ended, so it can be deleted directly. A finished handler still queued
        // finds its guarded pointer null and returns.
        delete runner.data();
    }
    runners.clear();
    key->multiActionThread = nullptr;
}

// ---- Common entry -----------------------------------------------------------------

QString KVKeyActionPerformer::builtIn(const char *suffix)
{
    // For example, "page.next" gives "com.brightwell.keyvane.page.next".
    return kPrefix + QLatin1String(suffix);
}

// Writes the UUID to `uuid` even when it returns false. An action whose plugin was removed and a
// key without an action both count as not available.
bool KVKeyActionPerformer::available(QString *uuid) const
{
    *uuid = data.action().UUID;
    if (KVPluginManager::isPluginRemoved(data.getCurrentDeviceUUID(), *uuid))
        return false;
    return !uuid->isEmpty();
}

bool KVKeyActionPerformer::isSimulatedHotkey(const QString &uuid)
{
    // The "system.hotkey" names are compared whole on purpose: as a prefix, "system.hotkey" would
    // also match "system.hotkeySwitch", which performBuiltIn() tests later and would then never
    // reach. The two literals in the middle are prefixes, so longer names that begin with them
    // count as hotkeys as well.
    return uuid == builtIn("system.hotkey") || uuid == builtIn("hardware.system.hotkey")
           || startsWithAny(uuid, {"com.brightwell.keyvane.hotkey", "com.tollmark.keyvane.knob.hotkey"})
           || uuid == builtIn("obsstudio.shortcutup") || uuid == builtIn("obsstudio.shortcutdn");
}

bool KVKeyActionPerformer::isDeviceHotkey(const QString &uuid)
{
    return uuid == builtIn("system.super.hotkey") || uuid.startsWith(QLatin1String("com.brightwell.keyvane.super.hotkey"));
}

bool KVKeyActionPerformer::isTextAction(const QString &uuid)
{
    return uuid == builtIn("system.text") || uuid == builtIn("hardware.system.text")
           || uuid == builtIn("system.password") || uuid == builtIn("hardware.system.password");
}

bool KVKeyActionPerformer::isOBSAction(const QString &uuid)
{
    static const QStringList suffixes = {"record", "stream", "virtualcamera", "scene", "source",
                                         "mixeraudio", "studiomode", "screenshot", "transition"};
    const QString prefix = kPrefix + QLatin1String("obsstudio.");
    // The rest after the prefix must equal a listed name. "obsstudio.shortcutup" and
    // "obsstudio.shortcutdn" are therefore not matched here; they are simulated hotkeys.
    return uuid.startsWith(prefix) && suffixes.contains(uuid.mid(prefix.size()));
}

void KVKeyActionPerformer::keyDown()
{
    QString uuid;
    if (!available(&uuid))
        return;
    if (!performBuiltIn(uuid, Path::KeyDown))
        key->keyDown();
}

void KVKeyActionPerformer::keyUp()
{
    QString uuid;
    if (!available(&uuid))
        return;
    // Only actions that leave something held or running are handled here; the release of any other
    // action goes to the label.
    if (isDeviceHotkey(uuid)) {
        deviceHotkeyUp();
    } else if (uuid == builtIn("device.brightness") || uuid == builtIn("system.multimedia")) {
        stopRepeat();
    } else if (uuid == builtIn("multiactions.routine")) {
        // Only with both indexes at 1 does the release end the run, so the routine lasts as long
        // as the key is held. In the other modes the release does nothing.
        if (data.getmultiactionCycleIndex() == 1 && data.getmultiactionCycleModeIndex() == 1)
            stopRunner();
    } else if (isSimulatedHotkey(uuid)) {
        hotkeyUp();
    } else {
        key->keyUp();
    }
}

void KVKeyActionPerformer::singleEvent(bool pressed, bool released, int releaseDelay)
{
    QString uuid;
    if (!available(&uuid))
        return;
    // A release without a press goes straight to the label, without the handling of built-in
    // actions in keyUp().
    if (released && !pressed) {
        key->keyUp();
        return;
    }
    // A built-in action is complete after this call, so no release is scheduled for it, whatever
    // `released` says.
    if (performBuiltIn(uuid, Path::Single))
        return;
    key->keyDown();
    if (!released)
        return;
    const QJsonValue longPress = data.action().Settings.value(QLatin1String("longpress"));
    // A true "longpress" replaces the caller's delay: with releaseDelay 100 the key-up comes after
    // 3015 ms, not 100. A missing or non-boolean value keeps the 100.
    const int delay = longPress.isBool() && longPress.toBool() ? kPluginKeyUpLongPressMs : releaseDelay;
    QPointer<KVActionCanvasLabel> target = key;
    KVClock::singleShot(delay, key, [target] {
        if (target)
            target->keyUp();
    });
}

// Returns true when the UUID belongs to a built-in action, even if its settings then lead to
// nothing, so the label does not perform it a second time. The first matching branch wins. The
// test with performSystemControl() does the work while it is evaluated, which is why its branch is
// empty.
bool KVKeyActionPerformer::performBuiltIn(const QString &uuid, Path path)
{
    if (uuid == builtIn("profile.backtoparent")) {
        emit key->doubleClickedReturnAction(data.getActionData());
        emit key->sigShowSelectActionTipsWidget();
    } else if (uuid == builtIn("profile.openchild")) {
        emit key->doubleClickedFolderAction(data.getActionData());
        emit key->sigShowSelectActionTipsWidget();
    } else if (uuid == builtIn("profile.rotate")) {
        switchProfile(path);
    } else if (uuid == builtIn("page.previous")) {
        emit key->sigPreviousPage();
    } else if (uuid == builtIn("page.next")) {
        emit key->sigNextPage();
    } else if (uuid == builtIn("page.goto")) {
        emit key->sigGotoPage(data.getPageIndex());
    } else if (uuid == builtIn("device.brightness")) {
        // A key down starts a repetition that keyUp() has to stop. A single event has no later
        // release to stop it, so it makes one step.
        if (path == Path::KeyDown)
            startRepeat(true);
        else
            brightnessStep(intOf(data.action().Settings, "actionIdx", 0));
    } else if (uuid == builtIn("system.website")) {
        openWebsite(data.getSettings());
    } else if (isSimulatedHotkey(uuid)) {
        if (path == Path::KeyDown)
            hotkeyDown();
        else
            hotkeySingle();
    } else if (uuid == builtIn("system.hotkeySwitch")) {
        alternateHotkey();
    } else if (isDeviceHotkey(uuid)) {
        if (path == Path::KeyDown)
            deviceHotkeyDown();
        else
            deviceHotkeySingle(hotkeyCodes(0));
    } else if (uuid == builtIn("system.open")) {
        QJsonObject settings = data.getSettings();
        // openFile() sees nothing but the settings passed in, so both values are copied from the
        // action's own settings into this local copy. If the action lacks one, the insert removes
        // the key and openFile() uses its default.
        settings.insert(QStringLiteral("appArguments"), data.action().Settings.value(QLatin1String("appArguments")));
        settings.insert(QStringLiteral("isCmd"), data.action().Settings.value(QLatin1String("isCmd")));
        openFile(settings);
    } else if (uuid == builtIn("system.openApps")) {
        openApplication();
    } else if (isTextAction(uuid)) {
        performText();
    } else if (uuid == builtIn("system.multimedia")) {
        performMedia(path == Path::KeyDown);
    } else if (uuid == builtIn("mouse.event")) {
        performMouse(data.getSettings());
    } else if (uuid == builtIn("soundboard.playaudio")) {
        playAudio();
    } else if (uuid == builtIn("soundboard.stopaudioplay")) {
        emit key->sigStopAudioPlay(QString());
    } else if (performSystemControl(uuid)) {
    } else if (uuid == builtIn("multiactions.routine")) {
        performRoutine();
    } else if (uuid == builtIn("multiactions.random")) {
    } else if (isOBSAction(uuid)) {
        emit key->sigKeyDownForPrivatePluginAction(uuid, data.getSettings(), false);
    } else if (uuid == builtIn("youtube.chatmessage")) {
        emit key->sigSendYouTubeChatMessage(data.getYouTubeChatMessage());
    } else if (uuid == builtIn("youtube.viewers")) {
        emit key->sigGetYouTubeViewersCounts();
    } else {
        return false;
    }
    return true;
}

// ---- Built-in actions --------------------------------------------------------------

void KVKeyActionPerformer::switchProfile(Path path)
{
    const QString model = data.getCurrentDeviceUUID();
    const QString target = data.getActionProfileUUID();
    const int page = data.getPageIndex();
    // With no target, or with "PreviousScene", the signal is sent without a page.
    if (target.isEmpty() || target == QLatin1String("PreviousScene")) {
        emit key->sigSwitchProfile(model, target);
        return;
    }
    QString mainProfile = data.getCurrentMainProfileName();
    mainProfile.remove(QStringLiteral(".kvProfile"));
    // The profile's name is compared without its ".kvProfile" ending, since the target is held
    // against the bare name. A different profile is switched to together with its page; from here
    // on the target is the profile already in use.
    if (target != mainProfile) {
        emit key->sigSwitchProfile(model, target, page);
        return;
    }
    if (path == Path::Single) {
        emit key->sigGotoPage(page);
        return;
    }
    const ProfileData profile = KVProfileManager::instance()->getProfileData(data.getCurrentMainProfileName(),
                                                                             data.getCurrentMainProfilePath());
    const QJsonObject pages = profile.doc.object().value(QLatin1String("Pages")).toObject();
    const QString current = pages.value(QLatin1String("Current")).toString();
    const QJsonArray list = pages.value(QLatin1String("Pages")).toArray();
    // Pages count from 1 and the list from 0, so page 3 is entry 2. Page 0 or a page past the end
    // gives an empty entry instead of reading outside the list.
    const int index = page - 1;
    const QString entry = index >= 0 && index < list.size() ? list.at(index).toString() : QString();
    // "Current" holds the entry's text and not its number, hence the lookup above. When the page
    // is already the current one, no page change is sent.
    if (entry == current)
        key->sendThisPixmap();
    else
        emit key->sigGotoPage(page);
}

void KVKeyActionPerformer::openWebsite(const QJsonObject &settings)
{
    QString url = textOf(settings, "path");
    // A missing or non-boolean "openInBrowser" counts as true, so the browser is the default.
    if (boolOf(settings, "openInBrowser", true))
        Utilities::openWebUrl(url);
    else
        Utilities::sendHttpReqult(url, 2);
}

void KVKeyActionPerformer::openFile(const QJsonObject &settings)
{
    QStringList arguments;
    // Runs of spaces count as one separator: " -n  3 " gives "-n" and "3", and an empty text gives
    // no arguments.
    const QStringList parts = textOf(settings, "appArguments").trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        arguments << part.trimmed();
    Utilities::openFile(textOf(settings, "path"), boolOf(settings, "isCmd", false), arguments, false);
}

void KVKeyActionPerformer::openApplication()
{
    const QJsonObject settings = data.getSettings();
    // A missing "appId" means the first application. A negative one ends the method, while one
    // past the end of the list leads to a call with an empty path.
    const int app = intOf(settings, "appId", 0);
    if (app < 0)
        return;
    const QJsonArray applications = settings.value(QLatin1String("applications")).toArray();
    const QString path = app < applications.size()
                             ? applications.at(app).toObject().value(QLatin1String("path")).toString()
                             : QString();
    Utilities::OpenApp(path);
}

void KVKeyActionPerformer::performText()
{
    const QString text = data.getTextActionText();
    const bool enter = data.getTextActionIsSendingEnter();
    if (data.getTextActionUseCopyAndPaste())
        key->onCopyPasteTextData(text, enter);
    else
        key->onSendString(text, enter);
}

void KVKeyActionPerformer::copyPasteText(const QString &text, bool sendEnterKey)
{
    ClipboardRestore &restore = clipboardRestore();
    quint64 generation;
    {
        QMutexLocker lock(&restore.mutex);
        // While a restore is pending, the clipboard holds the text of an earlier paste. Reading it
        // again would save that text as the original and lose the user's own.
        if (!restore.pending)
            restore.original = clipboardText();
        restore.pending = true;
        // Taken under the same lock as the saved text, so this number and the pending restore
        // belong together.
        generation = ++restore.generation;
    }
    WinClipboard clipboard;
    clipboard.copy(text);
    QList<QString> paste = clipboard.getPasteCommand();
    SimulatedKeyboardEvent keyboard;
    keyboard.implementSimulateKeyboardInput(paste, true);
    if (sendEnterKey)
        keyboard.sendKey(kReturnKey, true);
    // The earlier text comes back once the application has read the paste;
    // a later paste takes the restore over.
    KVClock::singleShot(kClipboardRestoreMs, QCoreApplication::instance(), [generation] {
        // The callback captures nothing but the number and runs in the context of the application
        // object, so it still works when the performer that pasted is gone.
        ClipboardRestore &restore = clipboardRestore();
        QString original;
        {
            QMutexLocker lock(&restore.mutex);
            // With pastes at 0 and 300 ms, the timer at 500 holds generation 1, finds 2 and
            // returns. The timer at 800 holds 2 and restores the text saved before the first
            // paste.
            if (!restore.pending || restore.generation != generation)
                return;
            restore.pending = false;
            original = restore.original;
            restore.original.clear();
        }
        WinClipboard().copy(original);
    });
}

void KVKeyActionPerformer::sendString(const QString &text, bool sendEnterKey)
{
    SimulatedKeyboardEvent keyboard;
    keyboard.sendString(text);
    if (sendEnterKey)
        keyboard.sendKey(kReturnKey, true);
}

void KVKeyActionPerformer::performMedia(bool repeat)
{
    KVDevice *device = data.getCurrentDevice();
    const int index = data.getMultimediaActionIndex();
    static const QHash<int, unsigned short> codes = {{0, 177}, {1, 179}, {2, 176}, {3, 178},
                                                      {4, 173}, {5, 175}, {6, 174}};
    // An index outside 0 to 6 ends here, before a key is sent or a signal emitted.
    if (!codes.contains(index))
        return;
    SimulatedKeyboardEvent().sendKey(codes.value(index), false);
    if (index == 4) {
        if (wb8Models().contains(data.getCurrentDeviceUUID()))
            emit key->sigUpdateKnobPressedDisplay(device);
    } else if (index == 5 || index == 6) {
        emit key->sigUpdateActionProgressDisplay(device);
        // Only the two volume indexes repeat while held. The key sent above is the press's own
        // step, so even a short press changes the volume once.
        if (repeat)
            startRepeat(false);
    }
}

void KVKeyActionPerformer::performMouse(const QJsonObject &settings)
{
    const int event = intOf(settings, "mouseEventIndex", -1);
    const int button = intOf(settings, "mouseButtonIndex", -1);
    const int x = intOf(settings, "xCoordinate", -1);
    const int y = intOf(settings, "yCoordinate", -1);
    SimulatedMouseEvent mouse;
    switch (event) {
    case 0:
    case 1:
        // A missing button reads as -1 and is refused here, along with anything above 5.
        if (button < 0 || button > 5)
            return;
        if (event == 1) {
            mouse.simulateMouseDoubleClick(button, x, y, false);
        } else {
            const int radio = intOf(settings, "mouseRadioButtonIndex", -1);
            // The two flags depend on the radio index: 1 gives true and false, 2 gives false and
            // true, and any other value, also a missing one, gives true for both.
            mouse.simulateMouseClick(button, x, y, radio != 2, radio != 1, false);
        }
        break;
    case 2:
        // Both coordinates must be present and not negative, as -1 stands for a missing one;
        // otherwise the pointer stays where it is.
        if (x >= 0 && y >= 0)
            mouse.simulateMouseMove(x, y, true);
        break;
    case 3:
        // Button 0 is passed on as direction 2 and button 1 as direction 3; other values do
        // nothing.
        if (button == 0 || button == 1)
            mouse.simulateMouseWheelMovement(button == 0 ? 2 : 3, intOf(settings, "amountOfWheelMovement", 0));
        break;
    default:
        break;
    }
}

// Looks up the name after "touchbar." in a table of member functions and calls the one found.
// False means that nothing was done, so callers can use the call itself as their test. A new
// control needs just one more row in the table.
bool KVKeyActionPerformer::performSystemControl(const QString &uuid)
{
    using Control = void (TouchBarControl::*)();
    static const QHash<QString, Control> controls = {
        {"dispatchcenter", &TouchBarControl::dispatchCenter},
        {"focusonsearch", &TouchBarControl::focusOnSearch},
        {"siri", &TouchBarControl::siri},
        {"notificationcenter", &TouchBarControl::notificationCenter},
        {"dndmode", &TouchBarControl::doNotDisturbMode},
        {"screenshot", &TouchBarControl::screenshot},
        {"dictation", &TouchBarControl::dictation},
        {"inputmethod", &TouchBarControl::inputMethod},
        {"launchpad", &TouchBarControl::launchpad},
        {"showdesktop", &TouchBarControl::showDesktop},
        {"desktopsaver", &TouchBarControl::desktopSaver},
        {"screenlock", &TouchBarControl::screenLock},
        {"sleep", &TouchBarControl::sleep},
        {"increasescreenbrightness", &TouchBarControl::increaseScreenBrightness},
        {"decreasescreenbrightness", &TouchBarControl::decreaseScreenBrightness},
        {"previoustrack", &TouchBarControl::previousTrack},
        {"fastrewind", &TouchBarControl::fastRewind},
        {"playpause", &TouchBarControl::playpause},
        {"fastforward", &TouchBarControl::fastForward},
        {"nexttrack", &TouchBarControl::nextTrack},
        {"volumeup", &TouchBarControl::volumeUp},
        {"volumedown", &TouchBarControl::volumeDown},
        {"mute", &TouchBarControl::mute},
    };
    const QString prefix = kPrefix + QLatin1String("touchbar.");
    if (!uuid.startsWith(prefix))
        return false;
    const auto control = controls.constFind(uuid.mid(prefix.size()));
    if (control == controls.constEnd())
        return false;
    TouchBarControl bar;
    (bar.*control.value())();
    return true;
}

void KVKeyActionPerformer::playAudio()
{
    const QString path = textOf(data.getSettings(), "path");
    // The signal carries the key and not the path, so the path is checked here first. A folder
    // exists but is not a file, which is why there are two tests.
    const QFileInfo file(path);
    if (!file.exists())
        qCritical() << "音频文件不存在";
    else if (!file.isFile())
        qCritical() << "无法识别当前音频文件路径！";
    else
        emit key->sigStartAudioPlay(key, -1);
}

void KVKeyActionPerformer::performRoutine()
{
    // With cycle index 1 the key is a switch: a press ends a run if there is one and starts one
    // otherwise. With any other index the first test fails, endOldestRun() is not called and each
    // press starts a run.
    if (data.getmultiactionCycleIndex() == 1 && endOldestRun())
        return;
    key->startPerformMultiAction();
}

// ---- Brightness and volume repetition --------------------------------------------

void KVKeyActionPerformer::brightnessStep(int actionIdx)
{
    // The repeat worker calls this too, for each step after the first. An index other than 0 or 1
    // changes nothing and sends no signal.
    KVDevice *device = data.getCurrentDevice();
    if (!device || (actionIdx != 0 && actionIdx != 1))
        return;
    if (actionIdx == 0)
        device->increaseBrightness(5);
    else
        device->decreaseBrightness(5);
    emit key->sigUpdateActionProgressDisplay(device);
}

void KVKeyActionPerformer::startRepeat(bool brightness)
{
    // One repetition per key: a new press takes the place of a running one.
    stopRepeat();
    if (isShutDown)
        return;
    KVDevice *device = data.getCurrentDevice();
    // Read once at the press and captured by the step, so settings changed while the key is held
    // do not turn the repetition around.
    const int actionIdx = brightness ? intOf(data.action().Settings, "actionIdx", 0) : data.getMultimediaActionIndex();
    QPointer<KVActionCanvasLabel> target = key;
    KVActionCanvasLabel *label = key;
    std::function<void()> step;
    if (brightness) {
        // The first step is the press's own: made here, a release that
        // follows at once cannot stop the worker before it.
        brightnessStep(actionIdx);
        // The step uses this object, so the worker must have ended before the performer is
        // destroyed.
        step = [this, actionIdx] { brightnessStep(actionIdx); };
    } else {
        const unsigned short code = actionIdx == 5 ? 175 : 174;
        step = [label, device, code] {
            SimulatedKeyboardEvent().sendKey(code, false);
            emit label->sigUpdateActionProgressDisplay(device);
        };
    }
    repeatWorker = std::make_unique<KVKeyRepeatWorker>(false, brightness ? 50 : 10, KVClock::nowMs(), std::move(step));
    repeatWorker->start();
}

void KVKeyActionPerformer::stopRepeat()
{
    if (!repeatWorker)
        return;
    // The order matters: ask the worker to end, wait until it has, then destroy it. Once this
    // returns no step is running, so whatever the step captured may go. The worker's own step must
    // not call this, since it would be waiting for itself.
    repeatWorker->stop();
    repeatWorker->wait();
    repeatWorker.reset();
}

// ---- Multi-action runs -------------------------------------------------------------

void KVKeyActionPerformer::startRunner()
{
    if (isShutDown)
        return;
    auto *runner = new KVMultiActionRunner(key, this);
    // Drops the entries of runners already deleted. Several runs may be listed at once, while
    // multiActionThread names the latest.
    runners.removeAll(QPointer<KVMultiActionRunner>());
    runners << runner;
    key->multiActionThread = runner;
    QPointer<KVMultiActionRunner> finished = runner;
    // With this object as context the handler runs in its thread and not in the ending one, so the
    // list of runners needs no lock.
    connect(runner, &QThread::finished, this, [this, finished] {
        if (!finished)
            return;
        runners.removeAll(finished);
        // A newer run may have taken this place already, and its pointer must stay.
        if (key->multiActionThread == finished)
            key->multiActionThread = nullptr;
        finished->deleteLater();
    });
    runner->start();
}

bool KVKeyActionPerformer::endOldestRun()
{
    {
        QMutexLocker lock(&key->multiActionRunFlagsMutex);
        const auto entry = key->multiActionRunFlags.constFind(QString::number(data.getLocation()));
        if (entry == key->multiActionRunFlags.constEnd())
            return false;
        // Clears at most the first two flags of the entry for this key's location: of four, those
        // at 0 and 1 become false and the other two stay true. The entry itself stays in the map,
        // unlike in stopRunner().
        for (int i = 0; i < qMin(2, int(entry.value().size())); ++i)
            *entry.value().at(i) = false;
    }
    // The wake comes after the lock is released, so a woken run does not have to wait for this
    // thread to give up the mutex.
    key->multiActionWaitCondition.wakeAll();
    return true;
}

void KVKeyActionPerformer::stopRunner()
{
    {
        QMutexLocker lock(&key->multiActionRunFlagsMutex);
        const auto entry = key->multiActionRunFlags.find(QString::number(data.getLocation()));
        if (entry == key->multiActionRunFlags.end())
            return;
        for (int i = 0; i < qMin(2, int(entry.value().size())); ++i)
            *entry.value().at(i) = false;
        // Taking the entry out means that a following endOldestRun() finds none and returns false,
        // so the next press can start a new run.
        key->multiActionRunFlags.erase(entry);
    }
    key->multiActionWaitCondition.wakeAll();
}
