/*
 * Runs the store window, joining a web view, a download gate and a bridge object that talks to the
 * page. loadStore builds a fresh view each time on one lasting profile; once the page has loaded,
 * it is told the bridge's port and connects back. Downloads requested on that profile are matched
 * against the items waiting in the bridge, watched for size while they run and handed back to the
 * bridge when complete. The view is released before the bridge goes, since the load handlers use
 * both.
 */
#include "KVStore/ui/KVStore.h"

#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVCommon/src/Utilities.h"
#include "KVStore/KVStoreBridgeServer.h"
#include "KVStore/KVStorePageBridge.h"
#include "catalogue/KVCoreConfiguration.h"
#include "download/KVDownloadLimits.h"
#include "plugins/ui/WebEnginePage.h"
#include "plugins/ui/WebEngineView.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <memory>

KVStore::KVStore(QWidget *parent, quint16 port)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KVStore"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(1080, 720);
    setWindowTitle(LanguageUtilities::instance()->getTranslation(QStringLiteral("Store"), QStringLiteral("商店")));
    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bridge = new KVStorePageBridge(port, this);
    // The window only passes these bridge signals on under the same names, so listeners need to
    // know the window alone.
    connect(bridge, &KVStorePageBridge::sigShowKeyvane, this, &KVStore::sigShowKeyvane);
    connect(bridge, &KVStorePageBridge::sigLoadPlugin, this, &KVStore::sigLoadPlugin);
    connect(bridge, &KVStorePageBridge::sigUninstallPlugin, this, &KVStore::sigUninstallPlugin);
    connect(bridge, &KVStorePageBridge::sigLoadIconPack, this, &KVStore::sigLoadIconPack);
    connect(bridge, &KVStorePageBridge::sigUninstallIconPack, this, &KVStore::sigUninstallIconPack);
    connect(bridge, &KVStorePageBridge::sigShowRedownloadedPlugin, this, &KVStore::sigShowRedownloadedPlugin);
    // A page that loaded while the server waited to listen again tried a
    // port nobody listened on: it is pointed at the new one.
    connect(bridge->server(), &KVStoreBridgeServer::listening, this, [this] {
        if (pageLoaded)
            onLoadFinished();
    });
}

KVStore::~KVStore()
{
    // Set first so that startListen refuses from here on. The view goes next, because its load
    // handler asks the bridge for the port. The profile is a child of this window and is destroyed
    // after this body, as Qt needs a profile to outlive the pages that use it.
    isClosing = true;
    releaseWebView();
    delete bridge;
    bridge = nullptr;
}

bool KVStore::startListen(quint16 port)
{
    if (isClosing)
        return false;
    return bridge->startListen(port);
}

quint16 KVStore::getServerPort() const
{
    return bridge->getServerPort();
}

QList<KVStoreDownloadItem> KVStore::pendingDownloads() const
{
    return bridge->pendingItems();
}

void KVStore::startDownload(const KVStoreDownloadItem &item)
{
    bridge->startDownload(item);
}

void KVStore::sendMessage(const QJsonObject &message)
{
    bridge->sendMessage(message);
}

QString KVStore::storePageUrl()
{
    const QString page = Utilities::getResourcesPath() + "/store/page/index.html";
    return QStringLiteral("file:///") + QFileInfo(page).absoluteFilePath();
}

void KVStore::loadStore(const QString &pageName)
{
    // The old view goes first, which also clears pageLoaded, so a change of port is not announced
    // to a page that is being replaced.
    releaseWebView();
    bridge->setPageName(pageName);
    // The new page takes the bridge over from the old one.
    bridge->server()->expectPage();

    // Made on the first load and kept for later ones. The token is created with it, so every later
    // view carries the mark the bridge server was given here.
    if (!storeProfile) {
        // The store keeps its cache, storage and downloads apart from every
        // other page of the program.
        storeProfile = new QWebEngineProfile(QStringLiteral("AppStore"), this);
        connect(storeProfile, &QWebEngineProfile::downloadRequested, this, &KVStore::onDownloadRequested);
        // The bridge knows the store view by a mark only its requests carry.
        const QString token = Utilities::getRandomString(32, true, true);
        storeProfile->setHttpUserAgent(storeProfile->httpUserAgent() + " "
                                       + KVStoreBridgeServer::userAgentMark(token));
        bridge->server()->setPageToken(token);
    }
    const QString icon =
        QDir::toNativeSeparators(Utilities::getResourcesPath() + "/" + KVCoreConfiguration::getSoftwareIcon());
    webView = new WebEngineView(KVCoreConfiguration::getSoftwareUUID(), KVCoreConfiguration::getSoftwareName(), icon,
                                LanguageUtilities::instance(), this);
    // The view's page on the store's own profile, with the view's settings.
    QWebEnginePage *sharedPage = webView->page();
    auto *storePage = new WebEnginePage(LanguageUtilities::instance(), storeProfile, webView);
    for (const QWebEngineSettings::WebAttribute attribute :
         {QWebEngineSettings::LocalContentCanAccessRemoteUrls, QWebEngineSettings::LocalContentCanAccessFileUrls,
          QWebEngineSettings::AllowWindowActivationFromJavaScript, QWebEngineSettings::PlaybackRequiresUserGesture})
        storePage->settings()->setAttribute(attribute, sharedPage->settings()->testAttribute(attribute));
    storePage->setBackgroundColor(sharedPage->backgroundColor());
    webView->setPage(storePage);
    // The first page can go only now, since the settings and the background colour were read from
    // it above.
    delete sharedPage;
    webView->setObjectName(QStringLiteral("KeyvaneStorWebEngineView"));
    webView->setBackgroundColor(QColor(26, 26, 26));
    webView->setContextMenuPolicy(Qt::NoContextMenu);
    webView->setCachePath(QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/" + "AppStore"));
    layout->addWidget(webView);
    connect(webView, &QWebEngineView::loadStarted, this, &KVStore::onLoadStarted);
    connect(webView, &QWebEngineView::loadFinished, this, &KVStore::onLoadFinished);
    webView->load(QUrl(storePageUrl()));
    // Opening the store brings the window up at once; a reload leaves it be.
    if (!isReloading)
        onLoadStarted();
}

void KVStore::reloadStore()
{
    // Must be set before loadStore, which tests it at its end to decide whether to raise the
    // window. The view is rebuilt from scratch; only the page name carries over.
    isReloading = true;
    loadStore(bridge->getPageName());
}

void KVStore::releaseWebView()
{
    pageLoaded = false;
    if (!webView)
        return;
    // Disconnected before stopping, so that signals sent while the view shuts down cannot reach
    // the load handlers and mark the page as loaded again.
    webView->disconnect();
    if (!webView->url().isEmpty())
        webView->stop();
    webView->close();
    // The pointer is a QPointer: if closing has already destroyed the view, it reads null and this
    // delete does nothing.
    delete webView.data();
    webView = nullptr;
}

void KVStore::onLoadStarted()
{
    // The flag covers one load start: the first one of a reload clears it and leaves the window as
    // it is, and later ones bring the window up again.
    if (isReloading) {
        isReloading = false;
        return;
    }
    WindowPlacement::placeIfHidden(this);
    show();
    activateWindow();
    // Clears only the minimized bit and adds the active one, so a window that was maximized before
    // being minimized comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
}

void KVStore::onLoadFinished()
{
    // The bridge server's listening signal leads here too, so the view is checked again before
    // use.
    if (!webView || webView->url().isEmpty())
        return;
    pageLoaded = true;
    // For port 56018 the page runs connectSocket('56018'). The script must run in the main world,
    // because functions the page defines are not visible from the other script worlds.
    webView->page()->runJavaScript(QStringLiteral("connectSocket('%1')").arg(bridge->getServerPort()),
                                   QWebEngineScript::MainWorld);
}

void KVStore::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    const QString fileName = download->downloadFileName();
    // The item is looked up by the file name the download proposes. The pointer is used only
    // within this call; the handlers connected below do not keep it.
    const KVStoreDownloadItem *item = bridge->findItem(fileName);
    if (!item) {
        qWarning().noquote() << "Store download refused, no store request waits for it:" << fileName;
        download->cancel();
        return;
    }
    // The page's downloads keep to the download engine's limits: stopped
    // when the announced size cannot fit, and once past the cap, the
    // announced size or the room kept free on the disk.
    const auto limits = std::make_shared<KVDownloadLimits>(QDir(item->savePath).filePath(item->urlFileName));
    // The handler is copied into two connections and also called directly. The shared pointer lets
    // all copies see one flag, so the announced size is judged once.
    const auto sizeChecked = std::make_shared<bool>(false);
    const auto check = [download, limits, sizeChecked, fileName] {
        if (download->isFinished())
            return;
        const qint64 received = download->receivedBytes();
        const qint64 announced = download->totalBytes();
        QString stop;
        // The total is not positive while the size is unknown, so this check waits for the first
        // real figure.
        if (announced > 0 && !*sizeChecked) {
            *sizeChecked = true;
            stop = limits->refusalAtStart(announced);
        }
        // Example: with 1000 bytes announced, 1000 received passes and 1001 stops the download.
        if (stop.isEmpty() && announced > 0 && received > announced)
            stop = QStringLiteral("The server sent more than the announced %1 bytes").arg(announced);
        // Also runs when no size was announced, so a download of unknown length is held to the
        // limits too.
        if (stop.isEmpty())
            stop = limits->refusalToWrite(received, 0);
        if (stop.isEmpty())
            return;
        qWarning().noquote() << "Store download stopped:" << fileName << stop;
        download->cancel();
    };
    // Folder and name must be set before accept, as Qt no longer lets them change once the
    // download has started.
    download->setDownloadDirectory(item->savePath);
    download->setDownloadFileName(item->urlFileName);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, check);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, check);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download](QWebEngineDownloadRequest::DownloadState state) {
                // Cancelled and interrupted downloads end here without being reported to the
                // bridge as complete.
                if (state != QWebEngineDownloadRequest::DownloadCompleted)
                    return;
                // This is the name set above from urlFileName, not the proposed name by which the
                // item was found.
                bridge->completeDownload(download->downloadFileName());
            });
    download->accept();
    // The size may already be known when the request arrives, in which case no change signal need
    // follow; this call judges it at once.
    check();
}
