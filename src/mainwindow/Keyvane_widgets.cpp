#include "mainwindow/Keyvane.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue-ui/DefaultKeyAction.h"
#include "catalogue-ui/KVActionTreeWidget.h"
#include "catalogue-ui/KVSearchWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "inspector/KVPropertyInspectorWidget.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVController.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/KVTcpServer.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "KVStore/ui/KVIconLibrary.h"
#include "KVStore/ui/KVStore.h"
#include "mainwindow/KVDebugger.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVSupportWidget.h"
#include "mainwindow/KVToolbarRightWidget.h"
#include "mainwindow/KVToolbarWidget.h"
#include "mainwindow/WinTitle.h"
#include "plugins/KVPluginServer.h"
#include "plugins/ui/WebEngineView.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVSetting.h"

#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

class KVUser;

namespace {

// Deletes a window made without a parent together with the main window.
void releaseWith(QObject *owner, QObject *window)
{
    QObject::connect(owner, &QObject::destroyed, [window = QPointer<QObject>(window)]() { delete window.data(); });
}

} // namespace

KVIconLibrary *Keyvane::getIconLibrary() const
{
    return iconLibrary.data();
}

void Keyvane::setIconLibrary(KVIconLibrary *library)
{
    if (iconLibrary == library)
        return;
    iconLibrary = library;
    lifeIconLibrary = library;
    if (library)
        connect(library, &KVIconLibrary::sigUninstallIconLibrary, this,
                &Keyvane::onUninstallUpdateKeyvaneStoreDownloadedData, Qt::UniqueConnection);
}

void Keyvane::initWidget()
{
    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();

    debugger = new KVDebugger(nullptr);
    releaseWith(this, debugger);
    debugger->hide();
    if (preloadView)
        releaseWith(this, preloadView);

    settingWindow = new KVSetting(nullptr);
    releaseWith(this, settingWindow);
    settingWindow->mainWindow = this;
    connectSettingWindow();
    settingWindow->hide();

    storeWindow = new KVStore(nullptr);
    releaseWith(this, storeWindow);
    connect(storeWindow, &KVStore::sigPrintLog, debugger, &KVDebugger::onPrintLog);
    connect(storeWindow, &KVStore::sigShowKeyvane, this, &Keyvane::showKeyvane);
    connect(storeWindow, &KVStore::sigLoadPlugin, this, &Keyvane::loadPlugin);
    connect(storeWindow, &KVStore::sigUninstallPlugin, this, &Keyvane::uninstallPlugin);
    connect(storeWindow, &KVStore::sigLoadIconPack, this, &Keyvane::loadIconPack);
    connect(storeWindow, &KVStore::sigUninstallIconPack, this, &Keyvane::uninstallIconPack);
    connect(storeWindow, &KVStore::sigUninstallScenes, this, &Keyvane::uninstallScenes);
    storeWindow->hide();

    toolbarWidget = new KVToolbarWidget(QPointer<KVUser>(), this);
    toolbarRightWidget = new KVToolbarRightWidget(QPointer<KVUser>(), this);
    connectToolbars();
    setLeftToolbarButtons();

    leftColumnLayout = new QVBoxLayout();
    leftColumnLayout->setContentsMargins(0, 0, 1, 0);
    leftColumnLayout->setSpacing(1);
    leftColumnLayout->addWidget(toolbarWidget);
    toolbarWidget->hide();
    toolbarRightWidget->hide();

    actionCanvasWidget = new KVActionCanvasWidget(this);
    actionCanvasWidget->setMinimumSize(1115, 545);
    actionCanvasWidget->touchSlideEnabled = Utilities::isTouchSlide();
    actionCanvasWidget->touchClickEnabled = Utilities::isTouchClick();
    connectActionCanvas();
    connectPluginServer();

    propertyInspectorWidget = new KVPropertyInspectorWidget(this);
    propertyInspectorWidget->setFixedHeight(267);
    propertyInspectorWidget->setMinimumWidth(540);
    connectPropertyInspector();

    searchWidget = new KVSearchWidget(this);
    searchWidget->setFixedWidth(260);
    searchWidget->setMinimumHeight(50);
    connect(actionCanvasWidget, &KVActionCanvasWidget::sigControllerChanged, searchWidget,
            &KVSearchWidget::sigOnclickController);

    auto *title = new WinTitle(this);

    actionTreeWidget = new KVActionTreeWidget(this);
    actionTreeWidget->setMaximumWidth(260);
    connectSearchAndCatalogue();

    supportWidget = new KVSupportWidget(this);

    // Layout: the main column (device canvas over the profile column and the
    // property panel) and the side column (title, palette, search, catalogue).
    auto *windowLayout = new QHBoxLayout(this);
    windowLayout->setContentsMargins(1, 1, 0, 1);
    windowLayout->setSpacing(1);
    auto *mainColumn = new QVBoxLayout();
    auto *lowerPart = new QHBoxLayout();
    lowerPart->setSpacing(0);
    if (softwareUUID == QLatin1String("BORVIK_DECK")) {
        auto *upperPart = new QHBoxLayout();
        upperPart->setContentsMargins(0, 0, 0, 0);
        upperPart->setSpacing(0);
        upperPart->addLayout(leftColumnLayout);
        upperPart->addWidget(actionCanvasWidget);
        mainColumn->addLayout(upperPart);
    } else {
        auto *upperPart = new QVBoxLayout();
        upperPart->setContentsMargins(0, 0, 0, 0);
        upperPart->setSpacing(0);
        upperPart->addWidget(toolbarRightWidget);
        upperPart->addWidget(actionCanvasWidget);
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
    sideColumn->addWidget(actionTreeWidget, 1);
    sideColumn->addWidget(supportWidget);
    searchWidget->setMinimumWidth(254);
    actionTreeWidget->setMinimumWidth(254);
    supportWidget->setMinimumWidth(254);
    supportWidget->hide();

    windowLayout->addLayout(mainColumn);
    windowLayout->addLayout(sideColumn);

    loadStyleSheet();

    updateDisplay(Utilities::getCurrentDevice());
    if (KVDeviceDisplayWidget *view = actionCanvasWidget->getCurrentDisplayWidget())
        defaultKeyAction->initKeyAction(view->getPaletteKeys());

    const QList<QString> devices = KVProfileManager::instance()->getManifestProfileNameList().keys();
    for (const QString &device : devices)
        trySwitchingToDefaultScene(device);

    KVClock::singleShot(0, this, [this]() {
        searchWidget->onCurrentDeviceChanged(Utilities::getCurrentDevice());
        actionTreeWidget->onNormalSetup();
    });
}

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

void Keyvane::connectSettingWindow()
{
    connectToSlot(settingWindow, SIGNAL(sigResetApplicationData()), SLOT(onResetApplicationData()));
}

void Keyvane::connectToolbars()
{
    connect(toolbarRightWidget, &KVToolbarRightWidget::sigShowNotificationWidget, notificationWidget,
            &KVNotificationWidget::showNotificationWidget);
    connect(notificationWidget, &KVNotificationWidget::sigClearUnreadMessageNotifications, toolbarRightWidget,
            &KVToolbarRightWidget::updateNotificationButtonState);
    connectToSlot(toolbarRightWidget, SIGNAL(sigShowKeyvaneStoreInterface(QString)), SLOT(showStoreWindow(QString)));
    connectToSlot(toolbarRightWidget, SIGNAL(sigShowKeyvaneSettingInterface()), SLOT(showSettingWindow()));
    connectToSlot(toolbarWidget, SIGNAL(sigShowKeyvaneStoreInterface(QString)), SLOT(showStoreWindow(QString)));
    connectToSlot(toolbarWidget, SIGNAL(sigShowKeyvaneSettingInterface()), SLOT(showSettingWindow()));
    KVWebsocketServer *tokenServer = KVWebsocketServer::instance();
    connect(tokenServer, &KVWebsocketServer::sigGetUserToken, toolbarRightWidget,
            &KVToolbarRightWidget::onGetUserToken);
    connect(tokenServer, &KVWebsocketServer::sigGetUserToken, toolbarWidget, &KVToolbarWidget::onGetUserToken);
}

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

void Keyvane::connectActionCanvas()
{
    KVActionCanvasWidget *canvas = actionCanvasWidget;
    connect(canvas, &KVActionCanvasWidget::sigDeviceDisconnectNotification, this,
            [this](KVDevice *notifier, QString noticeContent) {
                qCritical().noquote() << noticeContent;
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
}

void Keyvane::connectPropertyInspector()
{
    connect(propertyInspectorWidget, &KVPropertyInspectorWidget::sigSetSettings, actionCanvasWidget,
            &KVActionCanvasWidget::onSetPrivatePluginActionSettings);
    connect(propertyInspectorWidget, &KVPropertyInspectorWidget::sigSetState, actionCanvasWidget,
            &KVActionCanvasWidget::onSetState);
}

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
                if (propertyInspectorWidget)
                    QMetaObject::invokeMethod(propertyInspectorWidget, "showSelectActionTipsWidget");
                if (actionCanvasWidget)
                    actionCanvasWidget->isPluginHaveBeenDeleted(QString(), kvPluginName, kvPluginPath);
            });
    connect(actionTreeWidget, &KVActionTreeWidget::sigClickUninstallPlugin, this, &Keyvane::uninstallPlugin);
    connect(actionTreeWidget, &KVActionTreeWidget::sigUninstallPlugin, this,
            [this](QString kvPluginName, QString kvPluginPath, bool deleteKey) {
                if (propertyInspectorWidget)
                    QMetaObject::invokeMethod(propertyInspectorWidget, "showSelectActionTipsWidget");
                if (actionCanvasWidget)
                    actionCanvasWidget->isPluginHaveBeenDeleted(QString(), kvPluginName, kvPluginPath);
                if (deleteKey)
                    KVController::instance(nullptr, nullptr)->deleteKey(kvPluginName);
            });
    connect(actionTreeWidget, &KVActionTreeWidget::sigLoadPlugin, actionCanvasWidget,
            &KVActionCanvasWidget::onPluginLoaded);

    connect(storeWindow, &KVStore::sigShowRedownloadedPlugin, actionTreeWidget,
            &KVActionTreeWidget::requestShowPlugin);
    connect(storeWindow, &KVStore::sigHideRedownloadedPlugin, actionTreeWidget,
            &KVActionTreeWidget::requestHidePlugin);
}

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
    setStyleSheet(styleSheet);
}

void Keyvane::connectTcpServer()
{
    KVTcpServer *server = KVTcpServer::instance();
    connect(server, &KVTcpServer::sigClientConnected, this,
            [this](QTcpSocket *socket, const QString &vid, const QString &pid, const QString &deviceID) {
                if (actionCanvasWidget)
                    actionCanvasWidget->onTcpClientConnected(socket, vid, pid, deviceID);
            });
    connect(server, &KVTcpServer::sigPrintLog, this, [this](const QString &text) {
        if (debugger)
            debugger->onPrintLog(text);
    });
    const auto keyEvent = [this](QTcpSocket *socket, int actionLocation, int keyEvent) {
        if (actionCanvasWidget)
            actionCanvasWidget->handleTcpClientKeyEvents(socket, actionLocation, keyEvent);
    };
    connect(server, &KVTcpServer::sigClientKeyDown, this, keyEvent);
    connect(server, &KVTcpServer::sigClientKeyUp, this, keyEvent);
    connect(server, &KVTcpServer::sigClientDialPressed, this, [this](QTcpSocket *socket, int actionLocation, int) {
        if (actionCanvasWidget)
            actionCanvasWidget->handleTcpClientDialEvents(socket, actionLocation, KnobPress, false);
    });
    connect(server, &KVTcpServer::sigClientDialRotate, this,
            [this](QTcpSocket *socket, int actionLocation, int direction, bool pressed) {
                if (!actionCanvasWidget || (direction != 1 && direction != -1))
                    return;
                const KnobActionType type = direction == 1 ? KnobRotateRight : KnobRotateLeft;
                actionCanvasWidget->handleTcpClientDialEvents(socket, actionLocation, type, pressed);
            });
}

void Keyvane::onConnectActionCanvasLabelSignal(QList<KVActionCanvasLabel *> actionCanvasLabelList)
{
    for (KVActionCanvasLabel *key : actionCanvasLabelList) {
        if (!key)
            continue;
        if (propertyInspectorWidget) {
            connect(key, &KVActionCanvasLabel::sigKeyDownForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigKeyDownForPrivatePluginAction);
            connect(key, &KVActionCanvasLabel::sigKeyUpForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigKeyUpForPrivatePluginAction);
            connect(key, &KVActionCanvasLabel::sigWillAppearForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigWillAppearForPrivatePluginAction);
            connect(key, &KVActionCanvasLabel::sigWillDisappearForPrivatePluginAction, propertyInspectorWidget,
                    &KVPropertyInspectorWidget::sigWillDisappearForPrivatePluginAction);
        }
        connect(key, &KVActionCanvasLabel::doubleClickedMultiAction, this, &Keyvane::showMultiActionConfigWidget);
        connect(key, &KVActionCanvasLabel::doubleClickedKnobOperatingGroupAction, this,
                &Keyvane::showKnobOperatingGroupActionConfigWidget);
    }
}
