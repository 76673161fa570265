/*
 * Keeps the window in step with the hardware and the session: watcher signals open, lock or close
 * devices through the canvas, and a change of device or profile is saved, handed to the profile
 * manager and then shown in the panels. connectToDevice passes an attached device to the canvas,
 * whose report reaches onDeviceConnected; a model that is not the current one is then made
 * current, which ends in onUsbDeviceChanged. deviceMutex serialises opening and closing,
 * deviceChangeMutex the switch of the current device. The sleep and lock flags choose between
 * locking and closing and make handlingDeviceUnplugEvent drop changes. Each observer is registered
 * once until releaseWatchers clears the mask.
 */
#include "mainwindow/Keyvane.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "editors/KVMultiActionConfigWidget.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/DeviceHotplugWatcher.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/LogOutWatcher.h"
#include "KVLibrary/ScreenLockWatcher.h"
#include "KVLibrary/SystemPowerWatcher.h"
#include "KVLibrary/WinClipboard.h"
#include "keys/KVKeyInteraction.h"
#include "KVStore/ui/KVStore.h"
#include "mainwindow/KVDebugger.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/MonitorPluginProgressTool.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "settings/KVSetting.h"

#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QSet>

namespace {

// Compared with the result of the model lookups. A match keeps a device from being opened or, in
// onUsbDeviceChanged, selects the fallback model.
const QString kUnknownDevice = QStringLiteral("UnknownDevice");

// The fallback model for a name or model that cannot be used. The configuration gives a display
// name, which is turned into the model because settings and profiles are keyed by model.
QString firstOfferedDevice()
{
    return KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
}

// The stored current profile of a model; the model's first profile when
// either part is empty.
void currentProfileOf(const QString &model, QString &name, QString &path)
{
    Utilities::getDeviceConfig(model, name, path, QString());
    // A name without a path, or a path without a name, does not identify a profile, so a
    // half-filled entry is treated like a missing one.
    if (!name.isEmpty() && !path.isEmpty())
        return;
    // value() gives an empty list for a model without profiles. name and path then stay as
    // getDeviceConfig left them, so callers can still receive empty strings.
    const QList<ProfileInformation> profiles = KVProfileManager::instance()->getManifestProfileNameList().value(model);
    if (!profiles.isEmpty()) {
        name = profiles.first().profileName;
        path = profiles.first().profilePath;
    }
}

} // namespace

// ---- System observers ------------------------------------------------------------

bool Keyvane::markObserver(int observer)
{
    // Each observer is one bit. With screen lock (1) and power (2) registered the mask is 3:
    // asking for power again gives 3 & 2 = 2 and is refused, while hot-plug gives 3 & 4 = 0 and
    // raises the mask to 7.
    if (registeredObservers & observer)
        return false;
    registeredObservers |= observer;
    return true;
}

// The signals are connected before start(), so a lock reported as soon as the watcher runs is not
// missed. The other registrations keep the same order.
void Keyvane::notificationCenterAddObserver()
{
    if (!markObserver(ScreenLockObserver))
        return;
    ScreenLockWatcher *watcher = ScreenLockWatcher::instance();
    connect(watcher, &ScreenLockWatcher::screenLocked, this, [this]() {
        screenLockState = true;
        // Must be cleared before the call below: disconnectFromDevices sends the lock commands
        // only while computerSleepState is false and would otherwise close the devices.
        computerSleepState = false;
        disconnectFromDevices(true);
    });
    connect(watcher, &ScreenLockWatcher::screenUnlocked, this, [this]() {
        // Works while screenLockState is still set, because connectToDevice does not look at the
        // flags; only handlingDeviceUnplugEvent does.
        connectToDevices();
        screenLockState = false;
        computerSleepState = false;
    });
    watcher->start();
}

void Keyvane::registerSystemPowerNotifications()
{
    if (!markObserver(PowerObserver))
        return;
    SystemPowerWatcher *watcher = SystemPowerWatcher::instance();
    // Direct: the devices are closed before the watcher lets the system sleep.
    connect(
        watcher, &SystemPowerWatcher::systemWillSleep, this,
        [this]() {
            qInfo() << "电脑进入睡眠状态";
            KVPluginServer::instance()->setIsSleeping(true);
            // From here on handlingDeviceUnplugEvent ignores device changes, including removals
            // reported while the devices are being closed.
            computerSleepState = true;
            disconnectFromDevices(false);
        },
        Qt::DirectConnection);
    // Resumes the plugin side only. Reopening the devices and clearing computerSleepState is done
    // by the unlock handler in notificationCenterAddObserver.
    connect(watcher, &SystemPowerWatcher::systemDidWake, this, []() {
        qInfo() << "电脑从休眠状态被唤醒";
        KVPluginServer *server = KVPluginServer::instance();
        server->setIsSleeping(false);
        server->sendGlobalEvent(QStringLiteral("systemDidWakeUp"), QString(), QString());
        // Asked first so that instance() is not called on a plugin manager that reports itself
        // released.
        if (!KVPluginManager::isInstancePointerRelease())
            KVPluginManager::instance()->reloadJSPlugins(true);
    });
    watcher->start();
}

void Keyvane::notificationIOServiceAddMatching()
{
    if (!markObserver(HotplugObserver))
        return;
    DeviceHotplugWatcher *watcher = DeviceHotplugWatcher::instance();
    connect(watcher, &DeviceHotplugWatcher::deviceArrived, this,
            [this](int vid, int pid, const QString &serialNumber) {
                if (!Utilities::isSoftwareSupportDevice(vid, pid))
                    return;
                // An arrival is opened one second late, whereas a removal is handled at once. The
                // ids and the serial number are captured by value, since the signal's arguments
                // are gone when the timer fires.
                KVClock::singleShot(1000, this,
                                    [this, vid, pid, serialNumber]() { connectToDevice(vid, pid, serialNumber); });
            });
    connect(watcher, &DeviceHotplugWatcher::deviceRemoved, this,
            [this](int vid, int pid, const QString &serialNumber) {
                if (Utilities::isSoftwareSupportDevice(vid, pid))
                    disconnectFromDevice(vid, pid, serialNumber);
            });
    watcher->start();
}

void Keyvane::connectSystemSignal()
{
    if (!markObserver(LogOutObserver))
        return;
    LogOutWatcher *watcher = LogOutWatcher::instance();
    connect(watcher, &LogOutWatcher::logOutRequested, this, [this]() {
        // The lock commands have to go out before quitApp, while the canvas and its devices still
        // exist.
        if (actionCanvasWidget)
            actionCanvasWidget->onLockScreen();
        quitApp();
    });
    watcher->start();
}

void Keyvane::startApplicationWatchers()
{
    if (!markObserver(ApplicationWatchers))
        return;

    // The watchdog thread emits; the manager restarts on this thread.
    connect(MonitorPluginProgressTool::instance(), &MonitorPluginProgressTool::sigPluginProgressNeedToRestart, this,
            [](const QString &pluginUUID) {
                if (KVPluginManager *manager = KVPluginManager::instance())
                    manager->restartPlugin(pluginUUID);
            });
    // The watchdog starts 20 seconds after the application watchers, and the manager's loaded
    // state is changed before its thread runs. Until then no restart request comes from a thread
    // started here.
    KVClock::singleShot(20000, this, []() {
        if (KVPluginManager *manager = KVPluginManager::instance())
            manager->changeReststartPluginProgressLoadedState();
        MonitorPluginProgressTool::instance()->startThread();
    });

    connect(MonitorApplicationsTool::instance(), &MonitorApplicationsTool::applicationLaunchedStateChanged, this,
            [](const QString &pluginUUID, const QString &application, bool launched) {
                // A launch or exit can be reported while no plugin server exists. The report is
                // then dropped instead of going on to instance().
                if (!KVPluginServer::hasInstance())
                    return;
                if (launched)
                    KVPluginServer::instance()->applicationDidLaunch(pluginUUID, application);
                else
                    KVPluginServer::instance()->applicationDidTerminate(pluginUUID, application);
            });
    MonitorApplicationsTool::instance()->startThread();

    // Both signals are connected before startThread, so the first front application the thread
    // finds is already handled.
    MonitorDisplayFrontApplicationTool *front = MonitorDisplayFrontApplicationTool::instance();
    connect(front, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront, this,
            &Keyvane::onTargetApplicationDisplayFront);
    connect(front, &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene, this,
            &Keyvane::trySwitchingToDefaultScene);
    front->startThread();
}

void Keyvane::releaseWatchers()
{
    // System observers first, then the application and plugin watchers.
    DeviceHotplugWatcher::release();
    SystemPowerWatcher::release();
    ScreenLockWatcher::release();
    LogOutWatcher::release();
    MonitorApplicationsTool::release();
    MonitorDisplayFrontApplicationTool::release();
    MonitorPluginProgressTool::release();
    // With the mask at 0 markObserver accepts each observer again, so a later registration
    // connects and starts its watcher instead of returning early.
    registeredObservers = 0;
}

// ---- Connecting and disconnecting -----------------------------------------------------

bool Keyvane::hidOpenParameters(const QString &model, int *usagePage, int *usage, int *mode)
{
    // The match is exact, which is why names with and without a trailing space are separate
    // entries. A hyphen matters too: "Jm-46" is found here and gets mode 0, while "Jm46" is in the
    // second set and gets mode 4.
    static const QSet<QString> vendorPage = {
        "Vorsk-Wb5", "Vorsk-Wb5 ", "Vorsk-Wb5E", "Vorsk-Wb5E ", "Wb5E",      "Vorsk-Wb8", "Vorsk-Wb8E",
        "UX37Wb8Y8", "YR48",       "PELTRIXDIALY8", "E742B",    "Zt16",      "Zt16E",     "Zt16R",
        "Zt16Y8",    "Zt16EY8",    "Zt16RY8",    "UX27Wb5",     "UX27Wb5Y8", "FerrixProKB", "DTX-TWO",
        "Jm-46",     "Q48Y7",      "Q48Y7E",     ""};
    static const QSet<QString> keyboardPage = {"Jm46", "RASTEL", "PNX74", "HESTRIC", "TIB46", "Vorsk-Wb7"};
    // Returns before the outputs are written, so the caller's variables keep their values and must
    // not be used after false.
    if (model == kUnknownDevice)
        return false;
    if (vendorPage.contains(model)) {
        *usagePage = 0xFFA0;
        *usage = 1;
        *mode = 0;
    } else if (keyboardPage.contains(model)) {
        *usagePage = 0xFFA0;
        *usage = 1;
        *mode = 4;
    } else {
        *usagePage = -1;
        *usage = -1;
        *mode = 0;
    }
    // Also reached by a model in neither set, which is still opened, with -1 for page and usage
    // and mode 0. A new model needs an entry above only if it requires page 0xFFA0.
    return true;
}

// deviceMutex is not taken here, because connectToDevice locks it for each device and a QMutex
// cannot be locked twice by the same thread.
void Keyvane::connectToDevices()
{
    QJsonArray devices = KVDevice::getAllConnectedDevices();
    // These pairs are tried on each call, whether or not the enumeration reported them, and carry
    // an empty serial number.
    static const int fixed[][2] = {{0x1500, 0x1000}, {0x1500, 0x3000}, {0x1500, 0x3001}, {0x1000, 0x3000},
                                   {0x1200, 0x2005}};
    for (const auto &pair : fixed)
        devices.append(QJsonObject{{"VID", pair[0]}, {"PID", pair[1]}, {"SerialNumber", QString()}});
    for (const QJsonValue &value : std::as_const(devices)) {
        const QJsonObject entry = value.toObject();
        const int vid = entry.value("VID").toInt();
        const int pid = entry.value("PID").toInt();
        const QString serialNumber = entry.value("SerialNumber").toString();
        // Ids lead to the model and the model to the display name, which is the form
        // isSupportThisDevice is asked with here.
        const QString name = KVCoreConfiguration::getDeviceInfoName(KVCoreConfiguration::getDeviceByVidPid(vid, pid));
        printLog(QStringLiteral("tmpVid  : %1  tmpPid: %2  tmpSerialNumber  %3   -----")
                     .arg(vid)
                     .arg(pid)
                     .arg(serialNumber));
        // Lamps are let through by their ids alone, so they connect even when the brand's device
        // list does not contain them.
        if (KVCoreConfiguration::isSupportThisDevice(name) || Utilities::isLampControlDevice(vid, pid))
            connectToDevice(vid, pid, serialNumber);
    }
}

bool Keyvane::isRegionLockedDevice(int vid, int pid)
{
    // Both ids must match as a pair: 0x6603 with 0x1002 is locked, 0x6602 with 0x1002 is not.
    static const QList<QPair<int, int>> pairs = {{0x6602, 0x1000}, {0x6602, 0x1001}, {0x6603, 0x1002}, {0x6603, 0x1005}};
    return pairs.contains(qMakePair(vid, pid));
}

// Blocks until the dialog is answered. Switching saves the language, quits for a restart and
// returns true; EXIT quits and returns false; dismissing the dialog returns false and leaves the
// program running.
bool Keyvane::askRegion()
{
    QMessageBox box(QMessageBox::Information, KVCoreConfiguration::getSoftwareName(),
                    QStringLiteral("This device is simplified Chinese version（Sales in mainland China only)\n"
                                   "Please switch the language to Simplified Chinese.\n"
                                   "For further questions, please contact your dealer."),
                    QMessageBox::NoButton, nullptr);
    QPushButton *switchButton = box.addButton(QStringLiteral("Switch to Chinese"), QMessageBox::AcceptRole);
    QPushButton *exitButton = box.addButton(QStringLiteral("EXIT"), QMessageBox::NoRole);
    QPushButton *cancelButton = box.addButton(
        LanguageUtilities::instance()->getTranslation(QStringLiteral("Cancel"), QStringLiteral("取消")),
        QMessageBox::RejectRole);
    // Hidden but still needed: as the escape button it lets Escape or the window's close box end
    // the dialog with a result that is neither of the two visible buttons.
    cancelButton->hide();
    box.setEscapeButton(cancelButton);
    box.setModal(true);
    KVKeyInteraction::runDialog(&box);

    if (box.clickedButton() == switchButton) {
        // Simplified Chinese in the brand's language list.
        Utilities::saveLanguage(1);
        // Set before quitApp, because the destructor reads the flag to decide whether to start the
        // program again.
        needRestart = true;
        quitApp();
        return true;
    }
    if (box.clickedButton() == exitButton)
        quitApp();
    return false;
}

void Keyvane::connectToDevice(int vid, int pid, const QString &serialNumber)
{
    if (!actionCanvasWidget)
        return;
    // The tests run from cheap to intrusive: the language is read only for a locked device, and
    // the prompt appears only when that language is not zh_CN. It must stay ahead of the mutex,
    // since the dialog runs its own event loop and a device event handled there on this thread
    // would wait forever for a lock this thread holds.
    if (isRegionLockedDevice(vid, pid)
        && Utilities::getLanguageString(QStringLiteral("Brightwell")) != QLatin1String("zh_CN") && !askRegion())
        return;
    // Held until the method returns, including the calls into the canvas. Code reached from them
    // on this thread must not connect or disconnect a device through this class.
    QMutexLocker locker(&deviceMutex);
    printLog(QStringLiteral("vid  : %1  pid: %2  seralNumber  %3").arg(vid).arg(pid).arg(serialNumber));
    KVDevice::debugHidDeviceInformation(vid, pid);
    // Lamps leave before the model lookup. They need no HID open parameters and, unlike display
    // devices, keep their serial number.
    if (Utilities::isLampControlDevice(vid, pid)) {
        actionCanvasWidget->onLampDeviceConnected(vid, pid, serialNumber);
        printLog(QStringLiteral("进入灯控 "));
        return;
    }
    const QString model = KVCoreConfiguration::getDeviceByVidPid(vid, pid);
    int usagePage = -1;
    int usage = -1;
    int mode = 0;
    if (!hidOpenParameters(model, &usagePage, &usage, &mode))
        return;
    // Display devices are told apart by model alone.
    actionCanvasWidget->onDeviceConnected(vid, pid, QString(), usagePage, usage, static_cast<unsigned char>(mode));
}

void Keyvane::disconnectFromDevice(int vid, int pid, const QString &serialNumber)
{
    if (!actionCanvasWidget)
        return;
    QMutexLocker locker(&deviceMutex);
    if (Utilities::isLampControlDevice(vid, pid)) {
        actionCanvasWidget->onLampDeviceDisconnected(vid, pid, serialNumber);
        return;
    }
    // The serial number is left empty to match the empty one connectToDevice passed when it opened
    // the device.
    actionCanvasWidget->onDeviceDisconnected(vid, pid, QString());
    // The title describes the device on display, so removing a different model leaves it alone.
    // The device's UUID is compared with a model name because it holds the model.
    KVDeviceDisplayWidget *view = actionCanvasWidget->getCurrentDisplayWidget();
    if (view && view->getCurrentDevice()
        && view->getCurrentDevice()->getCurrentDeviceUUID() == KVCoreConfiguration::getDeviceByVidPid(vid, pid))
        setDeviceTitle(false);
}

void Keyvane::disconnectFromDevices(bool lockScreen)
{
    if (!actionCanvasWidget)
        return;
    QMutexLocker locker(&deviceMutex);
    // Three cases: a lock while awake sends the lock commands; a lock during sleep closes the
    // devices; a call with lockScreen false closes them whatever the flags say.
    if (lockScreen && !computerSleepState)
        actionCanvasWidget->onLockScreen();
    else
        actionCanvasWidget->closeAllDeviceConnected();
    KVDeviceDisplayWidget *view = actionCanvasWidget->getCurrentDisplayWidget();
    if (view && view->getCurrentDevice())
        setDeviceTitle(false);
}

void Keyvane::handlingDeviceUnplugEvent(int vid, int pid, QString serialNumber, bool isAddived)
{
    printLog(QStringLiteral("插拔过程   vid  : %1  pid: %2  seralNumber  %3").arg(vid).arg(pid).arg(serialNumber));
    // Nothing is queued for later. A device plugged in while the screen is locked is found by the
    // enumeration in connectToDevices after unlocking.
    if (computerSleepState || screenLockState)
        return;
    // A lamp may have no model, so an unknown model alone is not enough to drop the change.
    if (KVCoreConfiguration::getDeviceByVidPid(vid, pid) == kUnknownDevice && !Utilities::isLampControlDevice(vid, pid))
        return;
    if (isAddived)
        connectToDevice(vid, pid, serialNumber);
    else
        disconnectFromDevice(vid, pid, serialNumber);
}

void Keyvane::setDeviceTitle(bool connected)
{
    const QString key = connected ? QStringLiteral("DeviceConnected") : QStringLiteral("DeviceNotDetected");
    const QString fallback = connected ? QStringLiteral("设备已连接") : QStringLiteral("未检测到设备！");
    const QString text = LanguageUtilities::instance()->getTranslation(key, fallback);
    // Built from titleBase at each call rather than from the present title, so the status texts do
    // not pile up.
    setWindowTitle(titleBase() + " - " + text);
}

void Keyvane::onDeviceConnected(KVDevice *tmpDevice)
{
    if (!tmpDevice)
        return;
    const QString model = tmpDevice->getCurrentDeviceUUID();
    const QString name = KVCoreConfiguration::getDeviceInfoName(model);
    // The current model has only come back: the title and the settings are refreshed, while the
    // profile and an open editor stay as they are.
    if (model == Utilities::getCurrentDevice()) {
        setDeviceTitle(true);
        if (settingWindow) {
            settingWindow->setCurrentDevice(tmpDevice);
            settingWindow->updateDisplay(model);
        }
        if (deviceProfileManageWidget)
            deviceProfileManageWidget->updateDisplayDeviceList(name);
        return;
    }
    // The device that has just connected becomes the current device: the
    // chooser shows it and reports the change.
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->setCurrentDisplayDevice(name);
    else
        onUsbDeviceChanged(name);
}

// Refreshes the settings window only; the title is changed by disconnectFromDevice and
// disconnectFromDevices.
void Keyvane::onDeviceDisconnected(KVDevice *tmpDevice)
{
    if (!tmpDevice)
        return;
    const QString model = tmpDevice->getCurrentDeviceUUID();
    if (model == Utilities::getCurrentDevice() && settingWindow) {
        settingWindow->setCurrentDevice(tmpDevice);
        settingWindow->updateDisplay(model);
    }
}

// ---- Current device and profile -----------------------------------------------------

void Keyvane::onUsbDeviceChanged(QString device)
{
    // Separate from deviceMutex, so a switch set off by a device that is just being connected can
    // run while connectToDevice still holds that one. Taking deviceMutex inside this method would
    // break that.
    QMutexLocker locker(&deviceChangeMutex);
    WinClipboard::clearClipboard();
    QString model = KVCoreConfiguration::getDeviceByDeviceInfoName(device);
    if (model.isEmpty() || model == kUnknownDevice)
        model = firstOfferedDevice();
    // Saved first, because code called further down, such as updateDisplay or onProfileChanged,
    // compares against Utilities::getCurrentDevice().
    Utilities::saveCurrentDevice(model);

    QString name;
    QString path;
    currentProfileOf(model, name, path);
    // Written back even if unchanged, so that a first profile picked by currentProfileOf becomes
    // the stored one. The manager switches next, ahead of the panels, which would otherwise
    // refresh against the previous device's profile.
    Utilities::saveDeviceConfig(model, name, path, QString(), QString());
    KVProfileManager::instance()->switchProfile(model, name, path);

    if (actionCanvasWidget) {
        actionCanvasWidget->updateCurrentWidgetDisplay(model, QString(), false);
        actionCanvasWidget->isPluginHaveBeenDeleted(model, QString(), QString());
    }
    if (propertyInspectorWidget)
        propertyInspectorWidget->showSelectActionTipsWidget();
    if (searchWidget)
        searchWidget->onCurrentDeviceChanged(model);
    // Also leaves an open multi-action editor, whose key belongs to the device being left.
    showActionCanvasWidget();
    if (actionCanvasWidget)
        actionCanvasWidget->stopAudioPlay(QString());
    // For these models the profile panel is not set up again and keeps what it shows.
    static const QStringList keepPanel = {"Jm46", "RASTEL", "TIB46", "HESTRIC", "PNX74"};
    if (deviceProfileManageWidget && !keepPanel.contains(model))
        deviceProfileManageWidget->initProfileWidgetDisplay(model);
    if (settingWindow)
        settingWindow->initEditProfileWidget(model);
    if (storeWindow && storeWindow->isVisible())
        storeWindow->reloadStore();

    // Asked only now, after the canvas has been switched to the new model. The title follows the
    // real HID state, so choosing a device that is not attached shows it as not detected.
    if (actionCanvasWidget) {
        KVDeviceDisplayWidget *view = actionCanvasWidget->getCurrentDisplayWidget();
        if (view && view->getCurrentDevice()) {
            KVDevice *device = view->getCurrentDevice();
            setDeviceTitle(device->isHidDeviceOpen());
            if (settingWindow) {
                settingWindow->setCurrentDevice(device);
                settingWindow->updateDisplay(model);
            }
        }
    }
}

void Keyvane::stopCyclingMultiActions()
{
    if (!actionCanvasWidget)
        return;
    for (KVActionCanvasLabel *key : actionCanvasWidget->getAllActionCanvasLabel()) {
        // Only routine keys with cycle index 1 are stopped; other multi-actions run on through a
        // profile change.
        if (key->getActionUUID() != QLatin1String("com.brightwell.keyvane.multiactions.routine")
            || key->getmultiactionCycleIndex() != 1)
            continue;
        // The flags are keyed by the key's location as text, so location 5 is looked up under "5",
        // and a key with no runs yields an empty list. The entries are shared pointers to atomics:
        // storing false reaches a run that holds its own pointer to the same flag.
        QMutexLocker locker(&key->multiActionRunFlagsMutex);
        for (const std::shared_ptr<std::atomic_bool> &flag :
             key->multiActionRunFlags.value(QString::number(key->getLocation())))
            flag->store(false);
    }
}

void Keyvane::onProfileChanged(ProfileInformation profileInformation, bool willDisappear)
{
    onProfileChanged(profileInformation, 0, willDisappear);
}

void Keyvane::onProfileChanged(ProfileInformation profileInformation, int page, bool willDisappear)
{
    // Comes before the device data is cleared and the profile replaced, so that a cycling action
    // is told to stop while its key still exists.
    stopCyclingMultiActions();
    const QString device = profileInformation.deviceUUID;
    // The outgoing profile has to be dismissed before switchProfile below, while the view still
    // holds its keys.
    if (actionCanvasWidget) {
        if (KVDeviceDisplayWidget *view = actionCanvasWidget->getCurrentDisplayWidget()) {
            KVDevice *shown = view->getCurrentDevice();
            static const QStringList keepData = {"Keyvane[Q48]", "LK-E746", "Keyvane[Q67]"};
            // If the profile's device is on display, its data is cleared unless the model is in
            // keepData. If the view holds another device or none, willDisappear is still sent as
            // long as the profile belongs to the stored current device.
            if (shown && shown->getCurrentDeviceUUID() == device) {
                if (!keepData.contains(device))
                    shown->clearAllData();
                if (willDisappear)
                    view->willDisappear();
            } else if (willDisappear && Utilities::getCurrentDevice() == device) {
                view->willDisappear();
            }
        }
    }

    QString name = profileInformation.profileName;
    QString path = profileInformation.profilePath;
    // An incomplete request falls back to the device's first profile. Without any profile the
    // given values go on unchanged and may be empty.
    if (name.isEmpty() || path.isEmpty()) {
        const QList<ProfileInformation> profiles =
            KVProfileManager::instance()->getManifestProfileNameList().value(device);
        if (!profiles.isEmpty()) {
            name = profiles.first().profileName;
            path = profiles.first().profilePath;
        }
    }
    Utilities::saveDeviceConfig(device, name, path, QString(), QString());
    // Page 3 opens the profile on page 3; 0 or a negative number takes the overload without a
    // page, which is how the two-argument onProfileChanged ends up here.
    if (page > 0)
        KVProfileManager::instance()->switchProfile(device, name, path, page);
    else
        KVProfileManager::instance()->switchProfile(device, name, path);

    // A profile of a device in the background only refreshes that device's data. The visible
    // canvas, the inspector and an open editor are not touched.
    if (device == Utilities::getCurrentDevice()) {
        updateDisplay(device);
        showActionCanvasWidget();
    } else if (actionCanvasWidget) {
        actionCanvasWidget->updateDisplayWidgetData(device, QString());
        actionCanvasWidget->isPluginHaveBeenDeleted(device, QString(), QString());
    }
}

void Keyvane::onSelectProfile(ProfileInformation profileInformation)
{
    // The bool literal matters: true selects the overload with willDisappear, whereas an int such
    // as 1 would select the one with a page and open page 1.
    onProfileChanged(profileInformation, true);
}

void Keyvane::onSelectProfileAndUpdatePage(ProfileInformation profileInformation, int page)
{
    onProfileChanged(profileInformation, page, true);
}

void Keyvane::onCreateProfile()
{
    const ProfileData created = KVProfileManager::instance()->createProfile(Utilities::getCurrentDevice(), QString());
    const ProfileInformation profile(created.profileName, created.profilePath, created.DeviceUUID, created.Name);
    // The new profile becomes the running one before the chooser and the settings window are told
    // about it.
    onProfileChanged(profile, true);
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onAddProfile(profile);
    if (settingWindow)
        settingWindow->updateProfileEditWidgetDisplay(profile, false);
}

void Keyvane::onProfileAppIdentifierChanged(ProfileInformation newProfileInformation)
{
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onProfileAppIdentifierChanged(newProfileInformation);
}

void Keyvane::onRenameProfile(ProfileInformation newProfileInformation)
{
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onRenameProfile(newProfileInformation);
    KVProfileManager::instance()->renameManifestProfileName(newProfileInformation);
}

void Keyvane::onRemoveProfile(ProfileInformation profileInformation)
{
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onDeleteProfile(profileInformation);
    // The list entry goes before the profile itself, so the list never names a profile that
    // deleteProfile has already been asked to delete.
    KVProfileManager::instance()->removeManifestProfileName(profileInformation);
    KVProfileManager::instance()->deleteProfile(profileInformation.profileName);
}

bool Keyvane::switchesToBoundProfile(const ProfileInformation &profile, const QString &currentDevice,
                                     bool windowMinimized, const QString &runningProfileName)
{
    // The window must be minimised, so the profile does not change under a user who is working in
    // it. Comparing names makes repeated reports harmless: with "Editing" already running, another
    // report for "Editing" gives false.
    return profile.deviceUUID == currentDevice && !profile.profileName.isEmpty() && !profile.profilePath.isEmpty()
           && windowMinimized && profile.profileName != runningProfileName;
}

void Keyvane::onTargetApplicationDisplayFront(ProfileInformation profileInformation)
{
    if (!switchesToBoundProfile(profileInformation, Utilities::getCurrentDevice(), isMinimized(),
                                KVProfileManager::instance()->getCurrentMainKVProfileName()))
        return;
    // The switch goes through the chooser when there is one, so its selection stays in step with
    // the running profile.
    if (deviceProfileManageWidget)
        deviceProfileManageWidget->onSwitchProfile(profileInformation.deviceUUID, profileInformation.profileName);
    else
        onSelectProfile(profileInformation);
}

void Keyvane::trySwitchingToDefaultScene(QString deviceUUID)
{
    const QList<ProfileInformation> profiles =
        KVProfileManager::instance()->getManifestProfileNameList().value(deviceUUID);
    for (const ProfileInformation &profile : profiles) {
        // "*" marks the default profile. The first one found ends the search, and a device without
        // one keeps its present profile.
        if (profile.appIdentifier != QLatin1String("*"))
            continue;
        // Tests the current device, not deviceUUID: while this model is current, no device is sent
        // to its default profile from here.
        if (Utilities::getCurrentDevice() == QLatin1String("Keyvane[Q75]"))
            return;
        if (deviceProfileManageWidget)
            deviceProfileManageWidget->onSwitchToDefaultProfile(deviceUUID);
        else
            onSelectProfile(profile);
        return;
    }
}

void Keyvane::updateDisplay(QString deviceUUID)
{
    QString model = deviceUUID;
    if (!Utilities::isSoftwareSupportDevice(model)) {
        // The fallback is also saved, so the stored current device agrees with what the canvas
        // shows next.
        model = firstOfferedDevice();
        Utilities::saveCurrentDevice(model);
    }
    if (actionCanvasWidget) {
        actionCanvasWidget->updateCurrentWidgetDisplay(model, QString(), true);
        actionCanvasWidget->isPluginHaveBeenDeleted(model, QString(), QString());
    }
    if (propertyInspectorWidget)
        propertyInspectorWidget->showSelectActionTipsWidget();
}

void Keyvane::showActionCanvasWidget()
{
    if (actionCanvasWidget)
        actionCanvasWidget->show();
    if (propertyInspectorWidget) {
        propertyInspectorWidget->onHideMultiActionConfigWidget();
        propertyInspectorWidget->show();
    }
    if (multiActionConfigWidget) {
        // The editor lets go of its key before it is hidden, since a device or profile switch that
        // leads here may replace that key.
        multiActionConfigWidget->setMultiActionPointer(nullptr);
        multiActionConfigWidget->hide();
    }
    if (actionTreeWidget)
        actionTreeWidget->onNormalSetup();
}

// The reverse of showActionCanvasWidget. The action tree is left to the callers, because each of
// them needs a different set of actions.
void Keyvane::showEditor(KVActionCanvasLabel *key, int textIndex)
{
    if (actionCanvasWidget)
        actionCanvasWidget->hide();
    if (propertyInspectorWidget) {
        propertyInspectorWidget->onShowMultiActionConfigWidget();
        propertyInspectorWidget->show();
    }
    if (multiActionConfigWidget) {
        // The title index and the key are set before show(), so the editor does not appear with
        // the previous key's content.
        multiActionConfigWidget->setTextIndex(textIndex);
        multiActionConfigWidget->setMultiActionPointer(key);
        multiActionConfigWidget->show();
    }
}

void Keyvane::showMultiActionConfigWidget(KVActionCanvasLabel *sigSender)
{
    showEditor(sigSender, 0);
    if (actionTreeWidget)
        actionTreeWidget->onMulticationsSetup();
}

void Keyvane::showKnobOperatingGroupActionConfigWidget(KVActionCanvasLabel *sigSender)
{
    // Index 1 edits the second title of the key, where the multi-action editor above uses index 0.
    showEditor(sigSender, 1);
    if (actionTreeWidget)
        actionTreeWidget->onKnobOperatingGroupActionSetup();
}
