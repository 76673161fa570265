#pragma once

#include "KVLibrary/ProfileInformation.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class DefaultKeyAction;
class KVActionCanvasLabel;
class KVActionCanvasWidget;
class KVActionTreeWidget;
class KVDebugger;
class KVDevice;
class KVDeviceProfileManageWidget;
class KVDownloadProgressWidget;
class KVIconLibrary;
class KVMultiActionConfigWidget;
class KVNotificationWidget;
class KVPropertyAnimationTips;
class KVPropertyInspectorWidget;
class KVSearchWidget;
class KVSetting;
class KVStore;
class KVSupportWidget;
class KVSystemTrayIcon;
class KVToolbarRightWidget;
class KVToolbarWidget;
class KVUploadDialog;
class KVUser;
class QBoxLayout;
class WebEngineView;

// The main window and the root of the object graph: it prepares the data
// folders and the cache database, creates the services and panels and wires
// them, follows devices, sleep, wake, screen lock and log-out, switches the
// current device and profile, and turns store requests into catalogue calls.
//
// Implementation by concern:
//   Keyvane.cpp          construction, runtime environment
//   Keyvane_widgets.cpp  panels, layout and their connections
//   Keyvane_devices.cpp  hot-plug, power, lock, current device and profiles
//   Keyvane_store.cpp    store-driven installation and removal
class Keyvane : public QWidget
{
    Q_OBJECT
    Q_MOC_INCLUDE("keys/KVActionCanvasLabel.h")
    Q_MOC_INCLUDE("KVLibrary/KVDevice.h")
public:
    explicit Keyvane(QWidget *parent = nullptr);
    ~Keyvane() override;

    // Data folders (after a requested data reset), the current device and
    // the tables of "DataCache.db".
    static void checkRuntimeEnvironment();

    // Builds the panels and makes their connections; once, from the constructor.
    void initWidget();

    // The system observers: screen lock, power, device arrival and removal,
    // log-out.
    void notificationCenterAddObserver();
    void registerSystemPowerNotifications();
    void notificationIOServiceAddMatching();
    void connectSystemSignal();

    void setScreenLockState(bool locked) { screenLockState = locked; }
    void setComputerSleepState(bool sleeping) { computerSleepState = sleeping; }
    bool getScreenLockState() const { return screenLockState; }
    bool getComputerSleepState() const { return computerSleepState; }

    // Opens every attached device the brand offers (and lamps).
    void connectToDevices();
    // On a screen lock the devices get the lock commands, otherwise they close.
    void disconnectFromDevices(bool lockScreen);
    void connectToDevice(int vid, int pid, const QString &serialNumber);
    void disconnectFromDevice(int vid, int pid, const QString &serialNumber);

    // The HID open parameters of a model: usage page, usage and mode; false
    // for "UnknownDevice", which is never opened.
    static bool hidOpenParameters(const QString &model, int *usagePage, int *usage, int *mode);

    // Whether an application bound to profile in front switches to it.
    static bool switchesToBoundProfile(const ProfileInformation &profile, const QString &currentDevice,
                                       bool windowMinimized, const QString &runningProfileName);

    // "<software name>" (with the edition mark for one brand).
    static QString titleBase();

    // The panels; null before initWidget and for those a brand lacks.
    KVActionCanvasWidget *getActionCanvasWidget() const { return actionCanvasWidget; }
    KVPropertyInspectorWidget *getPropertyInspectorWidget() const { return propertyInspectorWidget; }
    KVSearchWidget *getSearchWidget() const { return searchWidget; }
    KVActionTreeWidget *getActionTreeWidget() const { return actionTreeWidget; }
    KVSetting *getSettingWindow() const;
    KVStore *getStoreWindow() const;
    KVDebugger *getDebugger() const;
    KVUser *getUser() const;
    KVDownloadProgressWidget *getDownloadProgressWidget() const { return downloadProgressWidget; }
    KVPropertyAnimationTips *getPropertyAnimationTips() const { return propertyAnimationTips; }
    KVNotificationWidget *getNotificationWidget() const { return notificationWidget; }
    KVUploadDialog *getUploadDialog() const;
    KVDeviceProfileManageWidget *getDeviceProfileManageWidget() const { return deviceProfileManageWidget; }
    KVMultiActionConfigWidget *getMultiActionConfigWidget() const { return multiActionConfigWidget; }
    KVSystemTrayIcon *getSystemTrayIcon() const { return systemTrayIcon; }
    KVToolbarWidget *getToolbarWidget() const { return toolbarWidget; }
    KVToolbarRightWidget *getToolbarRightWidget() const { return toolbarRightWidget; }
    DefaultKeyAction *getDefaultKeyAction() const;
    WebEngineView *getPreloadView() const;
    KVIconLibrary *getIconLibrary() const;
    void setIconLibrary(KVIconLibrary *library);

    // With "--RunInBackground" among the arguments the window closes
    // (minimises) itself 500 ms later.
    void runInBackground(const QList<QString> &arguments);

public slots:
    // "<program>;<item>": an item is a profile package or a store link.
    // Shows the window in every case.
    void restoreWindow(QString arguments);
    // A mouse press anywhere in the application: wakes the current device.
    void pressedWindow();
    // Sets the restart flag and quits; the destructor starts the program again.
    void restartApp();

    // Devices: a change reported by the system; the canvas's reports.
    void handlingDeviceUnplugEvent(int vid, int pid, QString serialNumber, bool isAddived);
    void onDeviceConnected(KVDevice *tmpDevice);
    void onDeviceDisconnected(KVDevice *tmpDevice);

    // Current device and profile.
    void onUsbDeviceChanged(QString device);
    void onProfileChanged(ProfileInformation profileInformation, bool willDisappear = true);
    void onProfileChanged(ProfileInformation profileInformation, int page, bool willDisappear = true);
    void onSelectProfile(ProfileInformation profileInformation);
    void onSelectProfileAndUpdatePage(ProfileInformation profileInformation, int page);
    void onCreateProfile();
    void onProfileAppIdentifierChanged(ProfileInformation newProfileInformation);
    void onRenameProfile(ProfileInformation newProfileInformation);
    void onRemoveProfile(ProfileInformation profileInformation);
    void onTargetApplicationDisplayFront(ProfileInformation profileInformation);
    void trySwitchingToDefaultScene(QString deviceUUID);
    void updateDisplay(QString deviceUUID);
    void showActionCanvasWidget();
    void showMultiActionConfigWidget(KVActionCanvasLabel *sigSender);
    void showKnobOperatingGroupActionConfigWidget(KVActionCanvasLabel *sigSender);
    void onConnectActionCanvasLabelSignal(QList<KVActionCanvasLabel *> actionCanvasLabelList);

    // Store-driven installation and removal.
    void loadPlugin(QString pluginName, QString pluginPath);
    void updatePlugin(QString pluginName, QString pluginPath);
    void loadIconPack(QString iconPackName, QString iconPackPath);
    void updateIconPack(QString iconPackName, QString iconPackPath);
    void uninstallPlugin(QString pluginName, QString pluginPath);
    void uninstallIconPack(QString iconPackName, QString iconPackPath);
    void uninstallScenes(QString scenesName, QString scenesPath);
    void onUninstallUpdateKeyvaneStoreDownloadedData(QString module, QString name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void showKeyvane();

private slots:
    void onImportProfile(QString deviceUUID, ProfileInformation profileInformation);

private:
    // Log window line (the log file until the log window exists).
    void printLog(const QString &text);

    // Construction steps and the wiring of each panel.
    void createTrayIcon();
    // The hidden page that brings the browser engine up, made once after the
    // first show so that it stays off the way to the first window.
    void createPreloadView();
    void connectNotifications();
    void connectProfilePanel();
    void connectMultiActionEditor();
    // The settings window's touch boxes: the canvas flag and the stored setting.
    void onTouchSlideChanged(int state);
    void onTouchClickChanged(int state);
    // Shows the upload dialog following the device; nothing without either.
    void showUploadProgress(KVDevice *device, int size, bool reset);
    void connectTcpServer();
    void connectPluginServer();
    void connectSettingWindow();
    void connectToolbars();
    void connectActionCanvas();
    void connectPropertyInspector();
    void connectSearchAndCatalogue();
    void setLeftToolbarButtons();
    void buildLayout();
    void loadStyleSheet();
    // The watchers: the system observers are registered by the constructor,
    // the application watchers started by the first show; each once, and
    // all released together.
    enum Observer
    {
        ScreenLockObserver = 1,
        PowerObserver = 2,
        HotplugObserver = 4,
        LogOutObserver = 8,
        ApplicationWatchers = 16,
    };
    bool markObserver(int observer);
    void startApplicationWatchers();
    void releaseWatchers();
    int registeredObservers = 0;

    // The region prompt of devices sold for one market only: true when the
    // device is to be connected.
    static bool isRegionLockedDevice(int vid, int pid);
    bool askRegion();
    // Canvas hidden, the editor shown for the key with the title index.
    void showEditor(KVActionCanvasLabel *key, int textIndex);

    void setDeviceTitle(bool connected);
    void stopCyclingMultiActions();
    // A name that is one path component directly inside folder: the joined
    // path; empty (logged) otherwise.
    static QString pathInsideFolder(const QString &folder, const QString &name);
    // Stops and deletes an installed plugin that no device holds any more.
    static void removeInstalledPluginFolder(const QString &pluginName, const QString &pluginPath);

    bool needRestart = false;
    bool wasMaximized = false;
    QRect savedGeometry;

    bool screenLockState = false;
    bool computerSleepState = false;
    QMutex deviceMutex;
    QMutex deviceChangeMutex;

    KVSystemTrayIcon *systemTrayIcon = nullptr;
    QPointer<KVDebugger> debugger;
    QPointer<KVIconLibrary> iconLibrary;
    QPointer<KVUser> user;
    KVDownloadProgressWidget *downloadProgressWidget = nullptr;
    QPointer<KVUploadDialog> uploadDialog;
    QPointer<KVSetting> settingWindow;
    QPointer<KVStore> storeWindow;
    KVDeviceProfileManageWidget *deviceProfileManageWidget = nullptr;
    KVMultiActionConfigWidget *multiActionConfigWidget = nullptr;
    KVActionCanvasWidget *actionCanvasWidget = nullptr;
    KVPropertyInspectorWidget *propertyInspectorWidget = nullptr;
    KVSearchWidget *searchWidget = nullptr;
    KVActionTreeWidget *actionTreeWidget = nullptr;
    KVToolbarWidget *toolbarWidget = nullptr;
    KVToolbarRightWidget *toolbarRightWidget = nullptr;
    KVSupportWidget *supportWidget = nullptr;
    QPointer<DefaultKeyAction> defaultKeyAction;
    KVPropertyAnimationTips *propertyAnimationTips = nullptr;
    KVNotificationWidget *notificationWidget = nullptr;
    QPointer<WebEngineView> preloadView;
    QBoxLayout *leftColumnLayout = nullptr;

    // Window lifecycle
public:
    // Starts a program detached: program, arguments, working folder; true
    // when it started. Replaceable so a restart can be observed.
    using ProgramStarter = std::function<bool(const QString &, const QStringList &, const QString &)>;
    // An empty function restores QProcess::startDetached.
    static void setProgramStarter(ProgramStarter starter);
    // Tells whether the desktop shows tray icons; an empty function restores
    // QSystemTrayIcon::isSystemTrayAvailable.
    using TrayProbe = std::function<bool()>;
    static void setSystemTrayProbe(TrayProbe probe);
    static bool isSystemTrayAvailable();
    // The arguments a restart hands the new instance: the options ("--...")
    // of the running one, without the program path, profile packages or
    // links.
    static QStringList restartArguments(const QStringList &arguments);

signals:
    // Sent as quitApp begins, however the quit was asked for.
    void quitBegun();

public slots:
    void onRestartApplication();
    void onResetApplicationData();
    void quitApp();
    void showDebuggerWindow();
    void showSettingWindow();
    void showStoreWindow(QString defaultDisplay);
    void showIconLibraryWindow();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void exitKeyvane();

private:
    // Minimises the window and switches the devices to their default profiles.
    void closeToBackground();

private:
    void closeSubWindows();
    // Asks before a store link signs in or downloads; true when confirmed.
    bool confirmStoreLink(const QString &event, const QString &productID);

    bool hasBeenShown = false;

    friend class TestKeyvaneLife;
};
