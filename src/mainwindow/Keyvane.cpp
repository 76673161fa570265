/*
 * Sets up the main window and, around it, the program's services, profiles, plugins, notifications
 * and tray icon. The constructor is the start sequence and its order matters: the data folder,
 * device and database are prepared first, then profiles and plugins are loaded, and then the
 * notification panels are connected and the window's content is built. The account object is the
 * hub for downloads and notifications, sending its signals to the panels and receiving
 * cancellations from them. The tray icon and the preloaded web view have separate creation methods
 * that do nothing when called again.
 */
#include "mainwindow/Keyvane.h"

#include "canvas/KVActionCanvasWidget.h"
#include "catalogue-ui/DefaultKeyAction.h"
#include "catalogue/KVCoreConfiguration.h"
#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/MonitorDisplayFrontApplicationTool.h"
#include "KVLibrary/QtSQLite.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/KVUser.h"
#include "KVStore/ui/KVStore.h"
#include "download/ui/KVDownloadButton.h"
#include "download/ui/KVDownloadItem.h"
#include "download/ui/KVDownloadProgressWidget.h"
#include "mainwindow/KVDebugger.h"
#include "mainwindow/KVNotificationWidget.h"
#include "mainwindow/KVPropertyAnimationTips.h"
#include "mainwindow/KVSystemTrayIcon.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "plugins/MonitorPluginProgressTool.h"
#include "plugins/ui/KVPluginPageHost.h"
#include "plugins/ui/WebEngineView.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVSetting.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

Keyvane::Keyvane(QWidget *parent)
    : QWidget(parent)
{
    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();
    // Sub-windows open over this window.
    WindowPlacement::setMainWindow(this);

    // These four are children of the window and are deleted with it. They come first because the
    // connections below use them.
    user = new KVUser(this);
    propertyAnimationTips = new KVPropertyAnimationTips(this);
    notificationWidget = new KVNotificationWidget(this);
    downloadProgressWidget = new KVDownloadProgressWidget(this);

    // Each setWindowFlags() call replaces the whole set, so these flags last only for LOMENDI,
    // whose branch sets none. The other branches end up frameless, and only Brightwell keeps the
    // minimize and maximize hints.
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowMinimizeButtonHint);
    if (softwareUUID == QLatin1String("LOMENDI")) {
        setMinimumSize(1466, 980);
    } else if (softwareUUID == QLatin1String("Brightwell")) {
        setMinimumSize(1378, 815);
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    } else {
        setMinimumSize(980, 800);
        setWindowFlags(Qt::FramelessWindowHint);
    }
    setWindowTitle(titleBase());
    setWindowIcon(
        QIcon(QDir::toNativeSeparators(Utilities::getResourcesPath() + "/" + KVCoreConfiguration::getSoftwareIcon())));

    // This may wipe the data folder, so it has to run before profiles and plugins are loaded;
    // later it could remove files those steps had already read or written.
    checkRuntimeEnvironment();

    // An update or reinstall stops the running plugin of the folder first.
    user->setPluginStopper(&KVPluginManager::stopInstalledPlugin);
    connect(user, &KVUser::sigLoadPlugin, this, &Keyvane::loadPlugin);
    connect(user, &KVUser::sigUpdatePlugin, this, &Keyvane::updatePlugin);
    connect(user, &KVUser::sigLoadIconPack, this, &Keyvane::loadIconPack);
    connect(user, &KVUser::sigUpdateIconPack, this, &Keyvane::updateIconPack);

    // Process-wide services, in this order.
    MonitorApplicationsTool::instance(nullptr);
    MonitorDisplayFrontApplicationTool::instance(nullptr);
    MonitorPluginProgressTool::instance(nullptr);
    KVWebsocketServer *tokenServer = KVWebsocketServer::instance();
    // The server is a single shared object, so one that is already listening is left as it is.
    if (!tokenServer->isListening()) {
        const int port = SettingsFile::value(QStringLiteral("KeyvaneServices/TokenServerPort"),
                                             int(KVWebsocketServer::defaultPort))
                             .toInt();
        const QUrl accountService(
            SettingsFile::value(QStringLiteral("KeyvaneServices/AccountServiceUrl"), QStringLiteral("http://127.0.0.1"))
                .toString());
        // The range is tested before the cast, because quint16 would wrap silently: 65616 would
        // turn into port 80. On a bad value the start goes on without starting the server.
        if (port < 0 || port > 65535)
            qWarning() << "Token server port out of range:" << port;
        else
            tokenServer->start(quint16(port), accountService);
    }
    KVPluginServer::instance();
    KVProfileManager *profileManager = KVProfileManager::instance();

    connect(profileManager, &KVProfileManager::sigImportProfile, this, &Keyvane::onImportProfile);
    // A device-reset re-import ends in a restart.
    connect(profileManager, &KVProfileManager::sigRestartRequested, this, &Keyvane::restartApp);

    // Every main profile on disk, listed with its bound application.
    const QList<ProfileData> profiles = profileManager->loadProfiles(profileManager->getAllMainKVProfileNames());
    for (const ProfileData &profile : profiles) {
        // An entry without a name or path is left out of the list.
        if (profile.profileName.isEmpty() || profile.profilePath.isEmpty())
            continue;
        // A profile without this field gives an empty string and is still listed, just with no
        // application bound to it.
        const QString appIdentifier = profile.doc.object().value(QStringLiteral("AppIdentifier")).toString();
        profileManager->insertManifestProfileName(
            ProfileInformation(profile.profileName, profile.profilePath, profile.DeviceUUID, profile.Name, appIdentifier));
    }
    profileManager->importDefaultProfile();
    profileManager->loadCurrentProfileData();

    // The plugin host: built-in manifests, and the installed store plugins
    // launched (one brand launches them on the first show instead).
    KVPluginManager *pluginManager = KVPluginManager::instance(LanguageUtilities::instance(), nullptr);
    // The result can be null, and then the window still opens without plugins. Brand and category
    // are set before the two loading calls, which take no arguments of their own.
    if (pluginManager) {
        KVPluginPageHost::install(pluginManager);
        pluginManager->setSoftwareUUID(softwareUUID);
        pluginManager->setSoftwareCategory(KVCoreConfiguration::getCategory());
        pluginManager->getPrivatePluginsData();
        if (softwareUUID != QLatin1String("Kavrel"))
            pluginManager->getThirdPartyPluginsData();
    } else {
        qWarning() << "Plugin host already released; no plugins this time";
    }

    propertyAnimationTips->setFixedSize(420, 64);
    notificationWidget->setMinimumSize(420, 240);
    // This must come before a right toolbar is built: it creates the shared download button, which
    // KVToolbarRightWidget adopts if it finds one. A bar built earlier would make its own button
    // and miss these connections.
    connectNotifications();
    downloadProgressWidget->setFixedSize(420, 220);

    initWidget();

    notificationCenterAddObserver();
    registerSystemPowerNotifications();
    notificationIOServiceAddMatching();
    connectSystemSignal();

    KVClock::singleShot(0, this, [this]() { createTrayIcon(); });

    if (softwareUUID == QLatin1String("LOMENDI"))
        connectTcpServer();
}

QString Keyvane::titleBase()
{
    // Only this brand's title gets a suffix after the software name.
    if (KVCoreConfiguration::getSoftwareUUID() == QLatin1String("PELTRIX"))
        return KVCoreConfiguration::getSoftwareName() + " - T3.10.188.402";
    return KVCoreConfiguration::getSoftwareName();
}

// Both flags are on, yet the menu still drops the store entry for the keyboard family. The signals
// are connected before the icon becomes visible, so the first choice from the menu is not lost.
void Keyvane::createTrayIcon()
{
    if (systemTrayIcon)
        return;
    systemTrayIcon = new KVSystemTrayIcon(true, true, this);
    connect(systemTrayIcon, &KVSystemTrayIcon::sigShowKeyvane, this, &Keyvane::showKeyvane);
    connect(systemTrayIcon, &KVSystemTrayIcon::sigShowStore, this, &Keyvane::showStoreWindow);
    connect(systemTrayIcon, &KVSystemTrayIcon::sigShowSetting, this, &Keyvane::showSettingWindow);
    connect(systemTrayIcon, &KVSystemTrayIcon::sigExitKeyvane, this, &Keyvane::exitKeyvane);
    systemTrayIcon->setVisible(true);
}

void Keyvane::createPreloadView()
{
    // The engine needs a display, so a start without one goes without it.
    if (preloadView || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    qInfo() << "Load preload html - begin";
    // The page is looked up beside the executable, not in the user's data folder.
    const QString page =
        QCoreApplication::applicationDirPath() + "/" + "CoreConfiguration" + "/" + "preload_dummy.html";
    // The view is deleted by a handler on the window's destroyed signal, which is emitted after
    // the window's own members are gone. The handler therefore keeps its own copy of the guarded
    // pointer; if the view has already been deleted, that copy is null and nothing happens.
    preloadView = new WebEngineView(KVCoreConfiguration::getSoftwareUUID(), KVCoreConfiguration::getSoftwareName(),
                                    QString(), LanguageUtilities::instance(), nullptr);
    preloadView->load(QUrl::fromLocalFile(page));
    preloadView->setObjectName(QStringLiteral("preloadDummyWebView"));
    preloadView->hide();
    // Made without a parent: released with the window.
    connect(this, &QObject::destroyed, preloadView, [view = preloadView]() { delete view.data(); });
    qInfo() << "Load preload html - end";
}

// Needs the panels made at the start of the constructor. The tip-to-panel connection and the
// shared button are set up even without an account; the rest is skipped in that case.
void Keyvane::connectNotifications()
{
    connect(propertyAnimationTips, &KVPropertyAnimationTips::sigShowNotificationWidget, notificationWidget,
            &KVNotificationWidget::showNotificationWidget);
    // The button is made without a parent, and only if none exists yet, so that progress has a
    // receiver before any toolbar takes the button over.
    if (!KVDownloadButton::interfaceDownloadButton)
        KVDownloadButton::interfaceDownloadButton = new KVDownloadButton(nullptr);
    KVDownloadButton *downloadButton = KVDownloadButton::interfaceDownloadButton;
    KVUser *account = user.data();
    if (!account)
        return;
    // Temporary and lasting notifications both appear through the same animated tip.
    connect(account, &KVUser::sigCreateTmpNotification, propertyAnimationTips,
            &KVPropertyAnimationTips::showPropertyAnimationTips);
    connect(account, &KVUser::sigCreateNotification, propertyAnimationTips,
            &KVPropertyAnimationTips::showPropertyAnimationTips);
    // Each new download and its progress go to two panels, the notification list and the progress
    // window. The toolbar button receives progress too and drops the item when it finishes.
    // Cancelling in either panel ends in the same account slot.
    connect(account, &KVUser::sigCreateDownloadItem, notificationWidget, &KVNotificationWidget::addDownloadItem);
    connect(account, &KVUser::sigUpdateDownloadProgress, notificationWidget,
            &KVNotificationWidget::updateDownloadProgress);
    connect(account, &KVUser::sigCreateDownloadItem, downloadProgressWidget,
            &KVDownloadProgressWidget::addDownloadItem);
    connect(account, &KVUser::sigUpdateDownloadProgress, downloadProgressWidget,
            &KVDownloadProgressWidget::updateDownloadProgress);
    connect(downloadProgressWidget, &KVDownloadProgressWidget::sigCancelDownload, account, &KVUser::onCancelDownload);
    connect(account, &KVUser::sigUpdateDownloadProgress, downloadButton, &KVDownloadButton::updateDownloadProgress);
    connect(account, &KVUser::sigDownloadFinished, downloadButton, &KVDownloadButton::removeDownloadItem);
    connect(notificationWidget, &KVNotificationWidget::sigCancelDownload, account, &KVUser::onCancelDownload);
}

// Prepares the data folder on disk: optional wipe, folders, a usable device, database tables and
// default plugins. Without a reset it can run at each start, since existing folders and tables are
// left alone.
void Keyvane::checkRuntimeEnvironment()
{
    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();
    // Language, device and the reset flag are read before the wipe, because language and device
    // are written back after it.
    const int language = Utilities::getLanguage(softwareUUID);
    QString currentDevice = Utilities::getCurrentDevice();
    const bool resetData = Utilities::isResetData();

    const QString root = QDir::toNativeSeparators(Utilities::getAppDataLocation());
    // An empty path would make QDir refer to the working directory, and a relative one would
    // depend on it, so neither is ever deleted recursively. If files are in use, part of the
    // folder stays and the start continues.
    if (resetData && !root.isEmpty() && QDir::isAbsolutePath(root)) {
        if (!QDir(root).removeRecursively())
            qCritical() << "数据文件夹中存在被占用的文件，无法完全删除！";
    }

    static const char *const folders[] = {"audio", "config", "data", "icons", "images", "logs",
                                          "plugins", "profiles", "space", "storecache", "update"};
    for (const char *folder : folders) {
        const QString path = QDir::toNativeSeparators(root + "/" + QLatin1String(folder));
        // mkpath() also creates missing parents, so the root folder itself returns after a wipe.
        if (!QDir(path).exists())
            QDir().mkpath(path);
    }

    // The stored device is replaced when it is empty, unknown or not supported by this brand. The
    // brand's default is then saved at once, so later readers of the current device get the same
    // answer.
    if (currentDevice.isEmpty() || currentDevice == QLatin1String("UnknownDevice")
        || !KVCoreConfiguration::isSupportThisDevice(KVCoreConfiguration::getDeviceInfoName(currentDevice))) {
        currentDevice =
            KVCoreConfiguration::getDeviceByDeviceInfoName(KVCoreConfiguration::getSupportedDefaultDevice());
        Utilities::saveCurrentDevice(currentDevice);
    }

    // After a reset both choices are stored again, so the user keeps the language and, if it is
    // supported, the device.
    if (resetData) {
        Utilities::saveLanguage(language);
        Utilities::saveCurrentDevice(currentDevice);
    }

    const QByteArray database = (Utilities::getKeyvaneConfigPath() + "/" + "DataCache.db").toUtf8();
    // One table is named after the brand and one after the device. If the names are equal, as with
    // "HARNOX" for both, the second becomes "HARNOXDevice". Otherwise its CREATE would be skipped
    // as already existing, and the Profile column would be missing.
    const QString profileTable = currentDevice == softwareUUID ? currentDevice + "Device" : currentDevice;
    QtSQLite sql;
    // The names are quoted because some brands, such as "DTX-ONE", contain a hyphen, which SQL
    // does not accept in a bare identifier.
    sql.executeSqlCmdBySetup(
        database, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Device TEXT)").arg(QtSQLite::quoteIdentifier(softwareUUID)));
    sql.executeSqlCmdBySetup(
        database, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Profile TEXT)").arg(QtSQLite::quoteIdentifier(profileTable)));

    // Default plugins: on the first start of the listed brands, and on any
    // start while the further default profiles are not installed yet.
    static const QStringList copyingBrands = {
        "Brightwell", "WENDREL", "Kavrel", "TOVRIN", "yarrick", "Zelmor", "DTX-ONE", "WENDREL_ru", "Cinvel",
        "Dovrak", "VorskQ64TC", "DRELLI", "Fennic", "PELTRIX", "WENDREL_zh_CN", "Xalith", "BORVIK_DECK",
        "keyvaneQ64", "HARNOX", "IVREL", "LOMENDI", "HULMAR", "KeyvaneLP-5", "KEYVANE_LP4IN7", "KEYVANE_Abrenna",
        "Lurek-Mondrel", "KeyvaneJm-46"};
    bool copyPlugins = false;
    // When this is true, the stored copy state alone decides and the brand list is not consulted;
    // a missing state counts as not copied. Otherwise the brand must be in the list, with exact
    // case.
    if (Utilities::isCopyDefaultProfile())
        copyPlugins = !SettingsFile::value(QStringLiteral("DefaultWb5ProfileCopyState/copyState"), false).toBool();
    else
        copyPlugins = copyingBrands.contains(softwareUUID);
    if (!copyPlugins)
        return;
    const QString source = QDir::toNativeSeparators(Utilities::getResourcesPath() + "/defaultData/");
    const QString plugins = source + "defaultPlugins";
    // Without this folder the method ends here, and the store cache is not merged either.
    if (!QDir(plugins).exists())
        return;
    if (Utilities::copyDirectoryFiles(plugins, Utilities::getKeyvanePluginsPath(), true))
        qInfo() << "已设置默认插件数据！";
    else
        qWarning() << "无法设置默认插件数据！";
    // The merge follows the copy whichever way it went, adding the entries that ship with the
    // default plugins to the store cache.
    KVStoreCacheHandler::mergeStoreCacheData(source + "defaultPluginsCache.json");
}
