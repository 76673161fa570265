/*
 * Builds the main window's widgets and helper windows, joins them with signal connections, and
 * arranges them in a layout that depends on the software ID. initWidget drives the work in a fixed
 * order: an object has to exist before the connect step that names it, so the log window and the
 * settings window come first. After that, signals carry the control: the plugin server and the TCP
 * server feed the action canvas, the canvas, profile panel, property panel and catalogue inform
 * each other, and log text ends up in the debugger window. The accessors hand out plain pointers
 * to windows that this object keeps track of.
 */
#include "mainwindow/Keyvane.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue-ui/DefaultKeyAction.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "download/ui/KVDownloadItem.h"
#include "download/ui/KVDownloadProgressWidget.h"
#include "editors/KVMultiActionConfigWidget.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/KVTcpServer.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "KVStore/KVStoreInstaller.h"
#include "KVStore/KVStorePageBridge.h"
#include "KVStore/KVUser.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVStore.h"
#include "mainwindow/KVDebugger.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVSupportWidget.h"
#include "mainwindow/KVToolbarRightWidget.h"
#include "mainwindow/KVToolbarWidget.h"
#include "mainwindow/WinTitle.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/ui/WebEngineView.h"
#include "profiles/KVProfileManager.h"
#include "profiles/ui/KVDeviceProfileManageWidget.h"
#include "settings/KVSetting.h"
#include "settings/KVUploadDialog.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Deletes a window made without a parent together with the main window.
void releaseWith(QObject *owner, QObject *window)
{
    // The guarded pointer becomes null if the window is deleted earlier by someone else, and
    // deleting null does nothing, so a double delete cannot happen. The signal is emitted from a
    // Qt base class destructor, when the owner's own members are already gone, so a window's
    // destructor must not call back into them.
    QObject::connect(owner, &QObject::destroyed, [window = QPointer<QObject>(window)]() { delete window.data(); });
}

} // namespace

// initWidget does not create the icon library. It arrives through setIconLibrary, which also
// accepts null, so callers have to check the result.
KVIconLibrary *Keyvane::getIconLibrary() const
{
    return iconLibrary.data();
}

KVSetting *Keyvane::getSettingWindow() const
{
    return settingWindow.data();
}

KVStore *Keyvane::getStoreWindow() const
{
    return storeWindow.data();
}

KVDebugger *Keyvane::getDebugger() const
{
    return debugger.data();
}

KVUser *Keyvane::getUser() const
{
    return user.data();
}

KVUploadDialog *Keyvane::getUploadDialog() const
{
    return uploadDialog.data();
}

// initWidget creates this palette late, after the canvas, editor and catalogue have been wired, so
// code reached from those earlier steps must not count on it.
DefaultKeyAction *Keyvane::getDefaultKeyAction() const
{
    return defaultKeyAction.data();
}

WebEngineView *Keyvane::getPreloadView() const
{
    return preloadView.data();
}

// Stores the library and makes its uninstall signal refresh the store's download data. Passing
// null only clears the stored pointer.
void Keyvane::setIconLibrary(KVIconLibrary *library)
{
    if (iconLibrary == library)
        return;
    iconLibrary = library;
    // The previous library is not disconnected, so going from library A to B and back to A passes
    // the equality test above and connects A a second time. Qt::UniqueConnection rejects that
    // repeat, and one uninstall still triggers one update.
    if (library)
        connect(library, &KVIconLibrary::sigUninstallIconLibrary, this,
                &Keyvane::onUninstallUpdateKeyvaneStoreDownloadedData, Qt::UniqueConnection);
}

// Runs once per window. The user, the notification widget and the download progress widget are
// used here but not created here, so they have to be in place beforehand; Qt refuses a connection
// to a null object with just a warning, and the feature would stay silent.
void Keyvane::initWidget()
{
    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();

    // The debugger comes first because the settings window, store, toolbars, canvas and plugin
    // server all connect their log signal to it in the steps below.
    debugger = new KVDebugger(nullptr);
    // Without a parent the window is an independent top-level window, but Qt's parent-child
    // deletion no longer covers it. Each such window therefore needs its own releaseWith call.
    releaseWith(this, debugger);
    debugger->hide();

    uploadDialog = new KVUploadDialog(nullptr);
    releaseWith(this, uploadDialog);
    uploadDialog->hide();

    settingWindow = new KVSetting(nullptr);
    releaseWith(this, settingWindow);
    settingWindow->mainWindow = this;
    // The canvas does not exist yet at this point, so handlers connected here have to look it up
    // when they run instead of capturing it now.
    connectSettingWindow();
    settingWindow->hide();

    storeWindow = new KVStore(nullptr);
    releaseWith(this, storeWindow);
    storeWindow->getBridge()->installer()->setPluginStopper(&KVPluginManager::stopInstalledPlugin);
    connect(storeWindow, &KVStore::sigPrintLog, debugger, &KVDebugger::onPrintLog);
    connect(storeWindow, &KVStore::sigShowKeyvane, this, &Keyvane::showKeyvane);
    connect(storeWindow, &KVStore::sigLoadPlugin, this, &Keyvane::loadPlugin);
    connect(storeWindow, &KVStore::sigUninstallPlugin, this, &Keyvane::uninstallPlugin);
    connect(storeWindow, &KVStore::sigLoadIconPack, this, &Keyvane::loadIconPack);
    connect(storeWindow, &KVStore::sigUninstallIconPack, this, &Keyvane::uninstallIconPack);
    connect(storeWindow, &KVStore::sigUninstallScenes, this, &Keyvane::uninstallScenes);
    storeWindow->hide();

    toolbarWidget = new KVToolbarWidget(user, this);
    toolbarRightWidget = new KVToolbarRightWidget(user, this);
    connectToolbars();
    setLeftToolbarButtons();

    deviceProfileManageWidget = new KVDeviceProfileManageWidget(this);
    connectProfilePanel();
    // The column has no parent yet. It joins one of two rows further down, depending on the
    // software ID, and that row then takes ownership of it.
    leftColumnLayout = new QVBoxLayout();
    leftColumnLayout->setContentsMargins(0, 0, 1, 0);
    leftColumnLayout->setSpacing(1);
    leftColumnLayout->addWidget(toolbarWidget);
    // The stretch factor 1 gives spare height to the profile list, while the toolbar above it
    // keeps its natural height.
    leftColumnLayout->addWidget(deviceProfileManageWidget, 1);
    toolbarWidget->hide();
    toolbarRightWidget->hide();

    multiActionConfigWidget = new KVMultiActionConfigWidget(this);
    multiActionConfigWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(multiActionConfigWidget, &KVMultiActionConfigWidget::sigMultiActionConfigCompleted, this,
            &Keyvane::showActionCanvasWidget);
    multiActionConfigWidget->hide();

    actionCanvasWidget = new KVActionCanvasWidget(this);
    actionCanvasWidget->setMinimumSize(1115, 545);
    // Start values for the canvas. Later changes arrive through onTouchSlideChanged and
    // onTouchClickChanged, because a check box emits stateChanged only when its state really
    // changes.
    actionCanvasWidget->touchSlideEnabled = Utilities::isTouchSlide();
    actionCanvasWidget->touchClickEnabled = Utilities::isTouchClick();
    // Needs the debugger, the settings window and the profile panel, all created above. The
    // property panel is still missing here, which is why onConnectActionCanvasLabelSignal tests
    // for it.
    connectActionCanvas();
    connectPluginServer();

    propertyInspectorWidget = new KVPropertyInspectorWidget(this);
    propertyInspectorWidget->setKVDeviceProfileManageWidget(deviceProfileManageWidget);
    propertyInspectorWidget->setFixedHeight(267);
    propertyInspectorWidget->setMinimumWidth(540);
    connectPropertyInspector();
    // Has to wait until both the multi-action editor and the property panel exist, since it
    // connects them in both directions.
    connectMultiActionEditor();

    searchWidget = new KVSearchWidget(this);
    searchWidget->setFixedWidth(260);
    searchWidget->setMinimumHeight(50);
    // First half of the controller route: the canvas informs the search widget here, and
    // connectSearchAndCatalogue passes the search widget's own sigControllerChanged on to the
    // catalogue tree.
    connect(actionCanvasWidget, &KVActionCanvasWidget::sigControllerChanged, searchWidget,
            &KVSearchWidget::sigOnclickController);

    // Kept only in a local variable; the window is its parent and deletes it.
    auto *title = new WinTitle(this);

    actionTreeWidget = new KVActionTreeWidget(this);
    actionTreeWidget->setMaximumWidth(260);
    connectSearchAndCatalogue();
    // Both check boxes are tested because the settings window may come without them. The touch
    // options then keep the values read from Utilities above.
    if (settingWindow->touchSlideCheckBox)
        connect(settingWindow->touchSlideCheckBox, &QCheckBox::stateChanged, this, &Keyvane::onTouchSlideChanged);
    if (settingWindow->touchClickCheckBox)
        connect(settingWindow->touchClickCheckBox, &QCheckBox::stateChanged, this, &Keyvane::onTouchClickChanged);

    supportWidget = new KVSupportWidget(this);

    // Layout: the main column (device canvas over the profile column and the
    // property panel) and the side column (title, palette, search, catalogue).
    auto *windowLayout = new QHBoxLayout(this);
    windowLayout->setContentsMargins(1, 1, 0, 1);
    windowLayout->setSpacing(1);
    auto *mainColumn = new QVBoxLayout();
    auto *lowerPart = new QHBoxLayout();
    lowerPart->setSpacing(0);
    // This ID puts the left column beside the canvas and leaves the lower row to the property
    // panel. For other IDs the right toolbar sits above the canvas and the left column moves down
    // beside the property panel. With this ID the right toolbar joins no layout, so nothing would
    // position it if it were shown.
    if (softwareUUID == QLatin1String("BORVIK_DECK")) {
        auto *upperPart = new QHBoxLayout();
        upperPart->setContentsMargins(0, 0, 0, 0);
        upperPart->setSpacing(0);
        upperPart->addLayout(leftColumnLayout);
        upperPart->addWidget(actionCanvasWidget);
        // The canvas and the multi-action editor are neighbours in one layout and are meant to be
        // shown in turn. A hidden widget takes up no room, so the visible one gets the whole area.
        upperPart->addWidget(multiActionConfigWidget);
        mainColumn->addLayout(upperPart);
    } else {
        auto *upperPart = new QVBoxLayout();
        upperPart->setContentsMargins(0, 0, 0, 0);
        upperPart->setSpacing(0);
        upperPart->addWidget(toolbarRightWidget);
        upperPart->addWidget(actionCanvasWidget);
        upperPart->addWidget(multiActionConfigWidget);
        mainColumn->addLayout(upperPart);
        lowerPart->addLayout(leftColumnLayout);
    }
    lowerPart->addWidget(propertyInspectorWidget);
    mainColumn->addLayout(lowerPart);

    auto *sideColumn = new QVBoxLayout();
    sideColumn->setContentsMargins(1, 0, 1, 0);
    sideColumn->setSpacing(0);
    sideColumn->addWidget(title);
    defaultKeyAction = new DefaultKeyAction(this);
    defaultKeyAction->setMinimumWidth(254);
    sideColumn->addWidget(defaultKeyAction);
    sideColumn->addWidget(searchWidget);
    // Of the widgets in this column, only the catalogue has a stretch factor, so it takes the
    // spare height.
    sideColumn->addWidget(actionTreeWidget, 1);
    sideColumn->addWidget(supportWidget);
    // setFixedWidth(260) above set both limits to 260. Lowering the minimum here leaves a range of
    // 254 to 260, the same as for the catalogue tree. With the side margins of 1 and 1 the column
    // needs at least 256 pixels.
    searchWidget->setMinimumWidth(254);
    actionTreeWidget->setMinimumWidth(254);
    supportWidget->setMinimumWidth(254);
    supportWidget->hide();

    windowLayout->addLayout(mainColumn);
    windowLayout->addLayout(sideColumn);

    loadStyleSheet();

    updateDisplay(Utilities::getCurrentDevice());
    // The profile list shows the current device's profiles from the start.
    static const QStringList keyboardFamily = {"Jm46", "RASTEL", "TIB46", "HESTRIC", "PNX74"};
    // The match is exact and case-sensitive. For the five devices listed above, the profile list
    // is not filled here.
    if (!keyboardFamily.contains(Utilities::getCurrentDevice()))
        deviceProfileManageWidget->initProfileWidgetDisplay(Utilities::getCurrentDevice());
    // The canvas may have no view for the current device. The palette then stays without its keys
    // at this point.
    if (KVDeviceDisplayWidget *view = actionCanvasWidget->getCurrentDisplayWidget())
        defaultKeyAction->initKeyAction(view->getPaletteKeys());

    // keys() returns a separate list, so the loop stays valid even if switching a scene changes
    // the profile manifest.
    const QList<QString> devices = KVProfileManager::instance()->getManifestProfileNameList().keys();
    for (const QString &device : devices)
        trySwitchingToDefaultScene(device);

    // Posted with a zero delay instead of being called directly. Inside, the search widget learns
    // the current device before the catalogue does its normal setup; keep that order.
    KVClock::singleShot(0, this, [this]() {
        searchWidget->onCurrentDeviceChanged(Utilities::getCurrentDevice());
        actionTreeWidget->onNormalSetup();
    });
}

// Routes what plugins send over the server to the canvas, which acts as the single receiver for
// titles, images, settings, states and messages; log text alone goes to the debugger. The canvas
// and the debugger must exist before this runs. Since they are the receivers, Qt drops the
// connections when they are deleted, even if the server lives on.
void Keyvane::connectPluginServer()
{
    KVPluginServer *server = KVPluginServer::instance();
    KVActionCanvasWidget *canvas = actionCanvasWidget;
    connect(server, &KVPluginServer::sigPrintLog, debugger, &KVDebugger::onPrintLog);
    connect(server, &KVPluginServer::sigRegisterPlugin, canvas, &KVActionCanvasWidget::onRegisterPlugin);
    connect(server, &KVPluginServer::sigRegisterPropertyInspector, canvas,
            &KVActionCanvasWidget::onRegisterPropertyInspector);
    connect(server, &KVPluginServer::sigPropertyInspectorDidDisappear, canvas,
            &KVActionCanvasWidget::onPropertyInspectorDidDisappear);
    connect(server, &KVPluginServer::sigSetTitle, canvas, &KVActionCanvasWidget::onSetTitle);
    connect(server, &KVPluginServer::sigSetImage, canvas, &KVActionCanvasWidget::onSetImage);
    connect(server, &KVPluginServer::sigShowAlert, canvas, &KVActionCanvasWidget::onShowAlert);
    connect(server, &KVPluginServer::sigShowOk, canvas, &KVActionCanvasWidget::onShowOk);
    connect(server, &KVPluginServer::sigGetSettings, canvas, &KVActionCanvasWidget::onGetSettings);
    connect(server, &KVPluginServer::sigSetSettings, canvas, &KVActionCanvasWidget::onSetSettings);
    connect(server, &KVPluginServer::sigGetGlobalSettings, canvas, &KVActionCanvasWidget::onGetGlobalSettings);
    connect(server, &KVPluginServer::sigSetGlobalSettings, canvas, &KVActionCanvasWidget::onSetGlobalSettings);
    connect(server, &KVPluginServer::sigSetState, canvas, &KVActionCanvasWidget::onSetState);
    connect(server, &KVPluginServer::sigSwitchToProfile, canvas, &KVActionCanvasWidget::onSwitchToProfile);
    connect(server, &KVPluginServer::sigSendToPropertyInspector, canvas,
            &KVActionCanvasWidget::onSendToPropertyInspector);
    connect(server, &KVPluginServer::sigSendToPlugin, canvas, &KVActionCanvasWidget::onSendToPlugin);
    connect(server, &KVPluginServer::sigSendToDevice, canvas, &KVActionCanvasWidget::onSendToDevice);
}

// Connects requests from the settings window to the main window. It runs before the canvas is
// created, so the upload handler checks for the canvas at the time of the signal.
void Keyvane::connectSettingWindow()
{
    KVSetting *settings = settingWindow;
    connect(settings, &KVSetting::sigRestartApplication, this, &Keyvane::onRestartApplication);
    connect(settings, &KVSetting::sigResetApplicationData, this, &Keyvane::onResetApplicationData);
    connect(settings, &KVSetting::sigStartInstallNewVersion, this, [this]() { quitApp(); });
    connect(settings, &KVSetting::sigShowUploadProgressDialog, this,
            [this](QString deviceUUID, QString deviceSerialNumber) {
                if (!uploadDialog)
                    return;
                // The lookup may yield null, either without a canvas or for an unknown device, and
                // that null is passed on to the dialog as its current device.
                KVDevice *device =
                    actionCanvasWidget ? actionCanvasWidget->getDevice(deviceUUID, deviceSerialNumber) : nullptr;
                // With reset false the size argument 0 is ignored, so reopening the dialog during
                // an upload leaves its maximum and its bar as they were.
                showUploadProgress(device, 0, false);
            });
    connect(settings, &KVSetting::sigShowDebuggerWindow, this, &Keyvane::showDebuggerWindow);
    connect(settings, &KVSetting::sigPrintLog, debugger, &KVDebugger::onPrintLog);
    connect(settings, &KVSetting::sigCreateProfile, this, &Keyvane::onCreateProfile);
    connect(settings, &KVSetting::sigProfileAppIdentifierChanged, this, &Keyvane::onProfileAppIdentifierChanged);
    connect(settings, &KVSetting::sigRenameProfile, this, &Keyvane::onRenameProfile);
    // The handler drops the signal's second argument. Among the connections made here, this is the
    // one that leads to onRemoveProfile; a removal requested in the profile panel goes to the
    // settings window first.
    connect(settings, &KVSetting::sigRemoveProfile, this,
            [this](ProfileInformation profileInformation, bool) { onRemoveProfile(profileInformation); });
    connect(settings, &KVSetting::sigLoadPlugin, this, &Keyvane::loadPlugin);
}

// Shows the upload dialog for a device. Two callers share it: the canvas passes a size and reset
// true when it reports an upload, while the settings window passes reset false to bring the dialog
// back.
void Keyvane::showUploadProgress(KVDevice *device, int size, bool reset)
{
    if (!uploadDialog)
        return;
    uploadDialog->setCurrentDevice(device);
    if (reset) {
        // The new maximum is set before the bar returns to 0, so that the old position is not left
        // standing against the new range for longer than this step. With a size of 500, the dialog
        // starts at 0 of 500.
        uploadDialog->setMaxProgressSize(size);
        uploadDialog->updateUploadProgress(0);
    }
    // Placement comes before show(), while a closed dialog still counts as hidden. A dialog that
    // is already open should stay where the user moved it.
    WindowPlacement::placeIfHidden(uploadDialog, this);
    uploadDialog->show();
}

void Keyvane::onTouchSlideChanged(int state)
{
    // Only the fully checked state counts as on; a partially checked box is treated as off.
    const bool enabled = state == Qt::Checked;
    // The flag on the canvas takes effect at once, while the Utilities setter keeps the value that
    // initWidget asks for when it builds a canvas. Updating just one of them would let the two
    // drift apart.
    if (actionCanvasWidget)
        actionCanvasWidget->touchSlideEnabled = enabled;
    Utilities::setTouchSlide(enabled);
}

void Keyvane::onTouchClickChanged(int state)
{
    // Follows the same two-step pattern as onTouchSlideChanged: the live canvas first, then the
    // stored option.
    const bool enabled = state == Qt::Checked;
    if (actionCanvasWidget)
        actionCanvasWidget->touchClickEnabled = enabled;
    Utilities::setTouchClick(enabled);
}

// Connects the profile panel to the main window and the settings window. Profile changes run both
// ways: the panel asks the settings window to open its editor, and a new order chosen there comes
// back to the panel.
void Keyvane::connectProfilePanel()
{
    KVDeviceProfileManageWidget *panel = deviceProfileManageWidget;
    connect(panel, &KVDeviceProfileManageWidget::sigCreateProfile, this, &Keyvane::onCreateProfile);
    // A removal in the panel does not delete anything directly. It is handed to the settings
    // window, whose own sigRemoveProfile then leads to onRemoveProfile.
    connect(panel, &KVDeviceProfileManageWidget::sigRemoveProfile, this, [this](ProfileInformation profileInformation) {
        if (settingWindow)
            settingWindow->updateProfileEditWidgetDisplay(profileInformation, true);
    });
    connect(panel, &KVDeviceProfileManageWidget::sigSelectProfile, this, &Keyvane::onSelectProfile);
    connect(panel, &KVDeviceProfileManageWidget::sigSelectProfileAndUpdatePage, this,
            &Keyvane::onSelectProfileAndUpdatePage);
    connect(panel, &KVDeviceProfileManageWidget::sigOpenEditProfileWidget, settingWindow,
            &KVSetting::openEditProfileWidget);
    connect(panel, &KVDeviceProfileManageWidget::sigUsbDeviceChanged, this, &Keyvane::onUsbDeviceChanged);
    connect(panel, &KVDeviceProfileManageWidget::sigShowKeyvaneSettingInterface, this, &Keyvane::showSettingWindow);
    connect(settingWindow, &KVSetting::sigProfileItemPositionChanged, panel,
            &KVDeviceProfileManageWidget::onAdjustProfileDisplaySequence);
}

// The editor tells the property panel which item is selected and when to show or hide the delay
// page. In return, the panel reports deleted items and changed titles to the editor.
void Keyvane::connectMultiActionEditor()
{
    KVMultiActionConfigWidget *editor = multiActionConfigWidget;
    KVPropertyInspectorWidget *inspector = propertyInspectorWidget;
    using E = KVMultiActionConfigWidget;
    using I = KVPropertyInspectorWidget;
    connect(editor, &E::sigShowMultiActionDelaysConfigWidget, inspector, &I::onShowMultiActionDelaysConfigWidget);
    connect(editor, &E::sigHideMultiActionDelaysConfigWidget, inspector, &I::onHideMultiActionDelaysConfigWidget);
    connect(editor, &E::sigMultiActionCurrentItemChanged, inspector, &I::onMultiActionCurrentItemChanged);
    connect(inspector, &I::sigDeleteMultiActionItemData, editor, &E::sigDeleteMultiActionItemData);
    connect(inspector, &I::sigMultiActionItemTitleChanged, editor, &E::setMultiActionTitle);
}

// Uses the notification and download progress widgets as receivers, so both have to exist before
// initWidget gets here.
void Keyvane::connectToolbars()
{
    connect(toolbarRightWidget, &KVToolbarRightWidget::sigShowNotificationWidget, notificationWidget,
            &KVNotificationWidget::showNotificationWidget);
    connect(notificationWidget, &KVNotificationWidget::sigClearUnreadMessageNotifications, toolbarRightWidget,
            &KVToolbarRightWidget::updateNotificationButtonState);
    connect(toolbarRightWidget, &KVToolbarRightWidget::sigShowKeyvaneStoreInterface, this, &Keyvane::showStoreWindow);
    connect(toolbarRightWidget, &KVToolbarRightWidget::sigShowKeyvaneSettingInterface, this,
            &Keyvane::showSettingWindow);
    connect(toolbarWidget, &KVToolbarWidget::sigShowKeyvaneStoreInterface, this, &Keyvane::showStoreWindow);
    connect(toolbarWidget, &KVToolbarWidget::sigShowKeyvaneSettingInterface, this, &Keyvane::showSettingWindow);
    connect(toolbarRightWidget, &KVToolbarRightWidget::sigShowdownloadprogressWidget, downloadProgressWidget,
            &KVDownloadProgressWidget::showDownloadProgressWidget);
    // Without a user these three connections are skipped, and nothing here adds them for a user
    // who is set later.
    if (KVUser *account = user.data()) {
        connect(account, &KVUser::sigLoadingMessageNotification, notificationWidget,
                &KVNotificationWidget::loadingMessageNotification);
        connect(account, &KVUser::sigUpdateNotificationButtonState, toolbarRightWidget,
                &KVToolbarRightWidget::updateNotificationButtonState);
        connect(account, &KVUser::sigPrintLog, debugger, &KVDebugger::onPrintLog);
    }
    KVWebsocketServer *tokenServer = KVWebsocketServer::instance();
    // Both toolbars receive the token, because which of them is on screen depends on the layout.
    connect(tokenServer, &KVWebsocketServer::sigGetUserToken, toolbarRightWidget,
            &KVToolbarRightWidget::onGetUserToken);
    connect(tokenServer, &KVWebsocketServer::sigGetUserToken, toolbarWidget, &KVToolbarWidget::onGetUserToken);
}

// Picks the visible toolbar buttons by software ID. The lists are tested from top to bottom and
// the first match wins, with exact and case-sensitive comparison. A branch touches only the
// buttons it names: "Dovrak" hides tutorials and store but leaves the forum button as the toolbar
// set it up, while an unlisted ID shows forum and tutorials and leaves the store button alone.
void Keyvane::setLeftToolbarButtons()
{
    const QString id = KVCoreConfiguration::getSoftwareUUID();
    static const QStringList noForumNoTutorials = {"Lurek-93165", "Lurek-YR47", "Lurek-Mondrel", "Lurek-Brixa",
                                                   "WENDREL",     "WENDREL_zh_CN", "WENDREL_ru", "TOVRIN",
                                                   "DTX-ONE",     "Xalith"};
    static const QStringList noForum = {"BORVIK_DECK", "HARNOX", "HULMAR"};
    static const QStringList noTutorialsNoStore = {"Dovrak", "KEYVANE_LP4IN7"};
    if (noForumNoTutorials.contains(id)) {
        toolbarWidget->setForumButtonHidden(true);
        toolbarWidget->setTutorialsButtonHidden(true);
    } else if (noForum.contains(id)) {
        toolbarWidget->setForumButtonHidden(true);
        toolbarWidget->setTutorialsButtonHidden(false);
    } else if (noTutorialsNoStore.contains(id)) {
        toolbarWidget->setTutorialsButtonHidden(true);
        toolbarWidget->setStoreButtonHidden(true);
    } else if (id == QLatin1String("PELTRIX")) {
        toolbarWidget->setTutorialsButtonHidden(true);
    } else {
        toolbarWidget->setForumButtonHidden(false);
        toolbarWidget->setTutorialsButtonHidden(false);
    }
}

// Connects the canvas to the main window, settings window, debugger and profile panel. The order
// inside does not matter, but all four must exist.
void Keyvane::connectActionCanvas()
{
    KVActionCanvasWidget *canvas = actionCanvasWidget;
    connect(canvas, &KVActionCanvasWidget::sigDeviceDisconnectNotification, this,
            [this](KVDevice *notifier, QString noticeContent) {
                qCritical().noquote() << noticeContent;
                // The notice is logged in any case; without a device there is no open state to
                // read, so the title stays unchanged.
                if (!notifier)
                    return;
                setDeviceTitle(notifier->isHidDeviceOpen());
            });
    connect(canvas, &KVActionCanvasWidget::sigDeviceDisconnected, this, &Keyvane::onDeviceDisconnected);
    connect(canvas, &KVActionCanvasWidget::sigDeviceConnected, this, &Keyvane::onDeviceConnected);
    connect(canvas, &KVActionCanvasWidget::sigConnectActionCanvasLabelSignal, this,
            &Keyvane::onConnectActionCanvasLabelSignal);
    connect(canvas, &KVActionCanvasWidget::sigShowActionCanvasWidget, this, &Keyvane::showActionCanvasWidget);
    connect(canvas, &KVActionCanvasWidget::sigPrintLog, debugger, &KVDebugger::onPrintLog);
    connect(canvas, &KVActionCanvasWidget::sigUpdateSettingBrightDisply, settingWindow,
            &KVSetting::updateDeviceBrightDisplay);
    // Passing reset true makes the dialog take the new size and start again from zero.
    connect(canvas, &KVActionCanvasWidget::sigShowUploadProgressDialog, this,
            [this](KVDevice *tmpDevice, int size) { showUploadProgress(tmpDevice, size, true); });
    connect(canvas, &KVActionCanvasWidget::sigAddMultiActionItem, this,
            [this](KVActionCanvasLabel *sigSender, PluginData &inPluginData, ActionData &inActionData,
                   QPoint eventPos) {
                if (!multiActionConfigWidget)
                    return;
                // The target key has to be set before the signal goes out, since directly
                // connected slots run during the emit and would otherwise work with the previous
                // key. The two data arguments are references to the sender's objects, so they must
                // not be kept after the handler returns.
                multiActionConfigWidget->setMultiActionPointer(sigSender);
                emit multiActionConfigWidget->sigAddMultiActionItem(inPluginData, inActionData, eventPos);
            });

    KVDeviceProfileManageWidget *panel = deviceProfileManageWidget;
    // sigSwitchProfile and onSwitchProfile each have a version with two arguments and one with
    // three. qOverload selects the matching pair; without it the compiler could not tell which one
    // is meant.
    connect(canvas, qOverload<QString, QString>(&KVActionCanvasWidget::sigSwitchProfile), panel,
            qOverload<QString, QString>(&KVDeviceProfileManageWidget::onSwitchProfile));
    connect(canvas, qOverload<QString, QString, int>(&KVActionCanvasWidget::sigSwitchProfile), panel,
            qOverload<QString, QString, int>(&KVDeviceProfileManageWidget::onSwitchProfile));
    connect(canvas, &KVActionCanvasWidget::sigSwitchToDefaultProfile, panel,
            &KVDeviceProfileManageWidget::onSwitchToDefaultProfile);
    connect(canvas, &KVActionCanvasWidget::sigSwitchToPreviousProfile, panel,
            &KVDeviceProfileManageWidget::onSwitchToPreviousProfile);
    connect(canvas, &KVActionCanvasWidget::sigSwitchToNextProfile, panel,
            &KVDeviceProfileManageWidget::onSwitchToNextProfile);
    connect(panel, &KVDeviceProfileManageWidget::sigSaveSettings, canvas, &KVActionCanvasWidget::sendSettingsToDevice);

    connect(settingWindow, &KVSetting::sigDisplayAngleChanged, canvas, &KVActionCanvasWidget::refreshDisplay);
    connect(settingWindow, &KVSetting::sigUpdateDeviceBrightnessDisplay, canvas,
            &KVActionCanvasWidget::onUpdateDeviceBrightnessDisplay);
}

// Settings and states edited in the property panel go straight to the canvas. onSetState is also
// the target for plugins in connectPluginServer, so a change to it affects both sources.
void Keyvane::connectPropertyInspector()
{
    connect(propertyInspectorWidget, &KVPropertyInspectorWidget::sigSetSettings, actionCanvasWidget,
            &KVActionCanvasWidget::onSetPrivatePluginActionSettings);
    connect(propertyInspectorWidget, &KVPropertyInspectorWidget::sigSetState, actionCanvasWidget,
            &KVActionCanvasWidget::onSetState);
    KVActionPropertyInspectorLabel *label = propertyInspectorWidget->getActionPropertyInspectorLabel();
    connect(label, &KVActionPropertyInspectorLabel::sigShowKeyvaneIconLibrary, this, &Keyvane::showIconLibraryWindow);
    connect(label, &KVActionPropertyInspectorLabel::sigScreenshotCompleted, this, &Keyvane::showKeyvane);
}

// Links search, catalogue, settings and store. Search text and controller changes steer the
// catalogue, and the catalogue reports plugin changes back to the window and the canvas.
void Keyvane::connectSearchAndCatalogue()
{
    connect(searchWidget, &KVSearchWidget::sigCancelSearch, actionTreeWidget, &KVActionTreeWidget::onCancelSearch);
    connect(searchWidget, &KVSearchWidget::sigSearchContentChanged, actionTreeWidget,
            &KVActionTreeWidget::onSearchContentChanged);
    connect(searchWidget, &KVSearchWidget::sigControllerChanged, actionTreeWidget,
            &KVActionTreeWidget::setCurrentController);

    connect(actionTreeWidget, &KVActionTreeWidget::sigUpdateKeyvaneStoreDownloadedData, this,
            &Keyvane::onUninstallUpdateKeyvaneStoreDownloadedData);
    connect(actionTreeWidget, &KVActionTreeWidget::sigInstallPlugin, this,
            [this](QString kvPluginName, QString kvPluginPath) {
                // The property panel leaves its current page before the canvas deals with the
                // plugin's keys. isPluginHaveBeenDeleted is called after an installation too, so
                // it must not be read as an uninstall step alone.
                if (propertyInspectorWidget)
                    propertyInspectorWidget->showSelectActionTipsWidget();
                if (actionCanvasWidget)
                    actionCanvasWidget->isPluginHaveBeenDeleted(QString(), kvPluginName, kvPluginPath);
            });
    // A click on uninstall only starts the process in uninstallPlugin. The separate
    // sigUninstallPlugin below does the clearing up in the panel and on the canvas.
    connect(actionTreeWidget, &KVActionTreeWidget::sigClickUninstallPlugin, this, &Keyvane::uninstallPlugin);
    connect(actionTreeWidget, &KVActionTreeWidget::sigUninstallPlugin, this,
            [this](QString kvPluginName, QString kvPluginPath, bool deleteKey) {
                if (propertyInspectorWidget)
                    propertyInspectorWidget->showSelectActionTipsWidget();
                if (actionCanvasWidget)
                    actionCanvasWidget->isPluginHaveBeenDeleted(QString(), kvPluginName, kvPluginPath);
                // Runs last, and only on request, so a caller can clear the panel and canvas while
                // keeping the controller's entry for the plugin.
                if (deleteKey)
                    KVController::instance(nullptr, nullptr)->deleteKey(kvPluginName);
            });
    connect(actionTreeWidget, &KVActionTreeWidget::sigLoadPlugin, actionCanvasWidget,
            &KVActionCanvasWidget::onPluginLoaded);

    connect(settingWindow, &KVSetting::sigUpdateActionList, actionTreeWidget, &KVActionTreeWidget::onUpdateActionList);
    connect(storeWindow, &KVStore::sigShowRedownloadedPlugin, actionTreeWidget,
            &KVActionTreeWidget::requestShowPlugin);
    connect(storeWindow, &KVStore::sigHideRedownloadedPlugin, actionTreeWidget,
            &KVActionTreeWidget::requestHidePlugin);
}

// Chooses one of three style sheets by software ID and applies it to the window and, through Qt's
// cascading, to its child widgets.
void Keyvane::loadStyleSheet()
{
    const QString id = KVCoreConfiguration::getSoftwareUUID();
    QString resource = QStringLiteral(":/qss/MainWidget.qss");
    if (id == QLatin1String("BORVIK_DECK"))
        resource = QStringLiteral(":/qss/MainWidget_BORVIK_DECK.qss");
    else if (id == QLatin1String("Xalith"))
        resource = QStringLiteral(":/qss/MainWidget_Xalith.qss");
    QFile file(resource);
    QString styleSheet;
    if (file.open(QIODevice::ReadOnly))
        styleSheet = QString::fromUtf8(file.readAll());
    // If the resource cannot be opened, the text is empty. Setting it then removes an earlier
    // style sheet and Qt's default look applies.
    setStyleSheet(styleSheet);
}

// Forwards events from TCP clients to the canvas and the debugger. The handlers look up their
// target on each signal instead of connecting to it directly, so an event that comes in while
// there is no canvas is dropped.
void Keyvane::connectTcpServer()
{
    KVTcpServer *server = KVTcpServer::instance();
    connect(server, &KVTcpServer::sigClientConnected, this,
            [this](QTcpSocket *socket, const QString &vid, const QString &pid, const QString &deviceID) {
                if (actionCanvasWidget)
                    actionCanvasWidget->onTcpClientConnected(socket, vid, pid, deviceID);
            });
    connect(server, &KVTcpServer::sigClientDisconnected, this, [this](QTcpSocket *socket) {
        if (actionCanvasWidget)
            actionCanvasWidget->onTcpClientDisconnected(socket);
    });
    connect(server, &KVTcpServer::sigPrintLog, this, [this](const QString &text) {
        if (debugger)
            debugger->onPrintLog(text);
    });
    const auto keyEvent = [this](QTcpSocket *socket, int actionLocation, int keyEvent) {
        if (actionCanvasWidget)
            actionCanvasWidget->handleTcpClientKeyEvents(socket, actionLocation, keyEvent);
    };
    // Key down and key up share one handler, because the signal's last argument tells the canvas
    // which of the two happened.
    connect(server, &KVTcpServer::sigClientKeyDown, this, keyEvent);
    connect(server, &KVTcpServer::sigClientKeyUp, this, keyEvent);
    // A press is reported as KnobPress with a pressed flag of false; the signal's third argument
    // is not used. The flag carries information only for rotation.
    connect(server, &KVTcpServer::sigClientDialPressed, this, [this](QTcpSocket *socket, int actionLocation, int) {
        if (actionCanvasWidget)
            actionCanvasWidget->handleTcpClientDialEvents(socket, actionLocation, KnobPress, false);
    });
    connect(server, &KVTcpServer::sigClientDialRotate, this,
            [this](QTcpSocket *socket, int actionLocation, int direction, bool pressed) {
                // Only 1 and -1 are valid directions. For example, 1 becomes KnobRotateRight and
                // -1 becomes KnobRotateLeft, while 0 or 2 is discarded instead of being taken for
                // a left turn.
                if (!actionCanvasWidget || (direction != 1 && direction != -1))
                    return;
                const KnobActionType type = direction == 1 ? KnobRotateRight : KnobRotateLeft;
                actionCanvasWidget->handleTcpClientDialEvents(socket, actionLocation, type, pressed);
            });
}

// Connects the keys that the canvas announces to the property panel and the main window. The
// connections are not unique, so a key passed in twice would trigger its handlers twice; each key
// should be announced once.
void Keyvane::onConnectActionCanvasLabelSignal(QList<KVActionCanvasLabel *> actionCanvasLabelList)
{
    using L = KVActionCanvasLabel;
    for (KVActionCanvasLabel *key : actionCanvasLabelList) {
        if (!key)
            continue;
        // Without the property panel a key still gets its two double-click connections below, but
        // the panel's connections are not added later.
        if (propertyInspectorWidget) {
            connect(key, &KVActionCanvasLabel::sigKeyDownForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigKeyDownForPrivatePluginAction);
            connect(key, &KVActionCanvasLabel::sigKeyUpForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigKeyUpForPrivatePluginAction);
            connect(key, &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigWillAppearForPrivatePluginAction);
            connect(key, &KVActionCanvasLabel::sigWillDisappearForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigWillDisappearForPrivatePluginAction);
            // The panel's pages for the key.
            using I = KVPropertyInspectorWidget;
            I *inspector = propertyInspectorWidget;
            connect(key, &L::sigShowSelectActionTipsWidget, inspector, &I::showSelectActionTipsWidget);
            connect(key, &L::sigShowAddActionTipsWidget, inspector, &I::showAddActionTipsWidget);
            connect(key, &L::sigShowActionPropertyInspectorWidget, inspector, &I::showActionPropertyInspectorWidget);
            connect(key, &L::tryToUpdateChoosingLabelPixmap, inspector,
                    &I::updatePropertyInspectorActionCanvasLabelPixmap);
            connect(key, &L::sigSendYouTubeChatMessage, inspector, &I::sendYouTubeChatMessage);
            connect(key, &L::sigGetYouTubeViewersCounts, inspector, &I::getYouTubeViewersCounts);
            // This one runs the other way, from the panel to the key. The signal reaches each
            // connected key, not just the one that asked for the viewer count.
            connect(inspector, &I::viewersCountsChanged, key, &L::setYouTubeViewersCounts);
        }
        // A double click leads to the editor, and its sigMultiActionConfigCompleted, connected in
        // initWidget, leads back to the canvas.
        connect(key, &KVActionCanvasLabel::doubleClickedMultiAction, this, &Keyvane::showMultiActionConfigWidget);
        connect(key, &KVActionCanvasLabel::doubleClickedKnobOperatingGroupAction, this,
                &Keyvane::showKnobOperatingGroupActionConfigWidget);
    }
}
