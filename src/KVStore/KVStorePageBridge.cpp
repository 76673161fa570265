/*
 * Carries on the conversation between the application and the store page over the bridge server.
 * onMessageReceived answers simple events directly; a request found in the table is put to the
 * user, and the page gets its confirm or cancel event. A confirmed download normally leaves an
 * item in downloadItems. When completeDownload or the page's downloadCompleted event names that
 * item's file, the item leaves the list and finishLater hands it to the installer, whose load
 * signals are passed on. startDownload fetches a file itself and bypasses the list.
 */
#include "KVStore/KVStorePageBridge.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVStore/KVStoreBridgeServer.h"
#include "KVStore/KVStoreCacheHandler.h"
#include "KVStore/KVStoreInstaller.h"
#include "catalogue/KVCoreConfiguration.h"
#include "download/Downloader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTextDocument>

namespace {

const QString ModuleKey = QStringLiteral("keyvaneStoreModule");
const QString EventKey = QStringLiteral("keyvaneStoreEvent");
const QString PayloadKey = QStringLiteral("payload");

// One row ties a page event to its log line, its question and its two possible answers. textKey
// looks up the translated question, defaultText is its UTF-8 default, and %1 receives the item's
// title.
struct Request
{
    const char *event;
    const char *logLine;
    const char *textKey;
    const char *defaultText;
    const char *confirm;
    const char *cancel;
};

// The requests that change the installation, each confirmed by the user.
const Request requests[] = {
    {"requestInstallPlugin", "请求安装插件", "SureInstallPlugin", "确定要安装插件“%1”吗？", "confirmInstallPlugin",
     "cancelInstallPlugin"},
    {"requestUninstallPlugin", "请求卸载插件", "SureUninstallPlugin", "确定要卸载插件“%1”吗？",
     "confirmUninstallPlugin", "cancelUninstallPlugin"},
    {"requestInstallIconPack", "请求安装图标库", "SureInstallIconLibrary", "确定要安装图标库“%1”吗？",
     "confirmInstallIconPack", "cancelInstallIconPack"},
    {"requestUninstallIconPack", "请求卸载图标库", "SureUninstallIconLibrary", "确定要卸载图标库“%1”吗？",
     "confirmUninstallIconPack", "cancelUninstallIconPack"},
    {"requestDownloadAudio", "请求下载音频文件", "SureDownFile", "确定要下载“%1”吗？", "confirmDownloadAudio",
     "cancelDownloadAudio"},
    {"requestDeleteAudio", "请求删除音频文件", "SureDeleteFile", "确定要删除“%1”吗？", "confirmDeleteAudio",
     "cancelDeleteAudio"},
    {"requestInstallScenes", "请求下载场景", "SureInstallProfile", "确定要安装场景“%1”吗？", "confirmInstallScenes",
     "cancelInstallPlugin"},
};

// Exact match; nullptr means that the event has no question to ask. The result points into the
// static table, so it stays valid.
const Request *requestOf(const QString &event)
{
    for (const Request &request : requests) {
        if (event == QLatin1String(request.event))
            return &request;
    }
    return nullptr;
}

QString translation(const QString &key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(key, defaultText);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool samePath(const QString &a, const QString &b)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(a)) == QDir::cleanPath(QDir::fromNativeSeparators(b));
}

// The store cache file re-written compact; empty when unreadable or not JSON.
QString storeCacheText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return QString();
    // Compact text, since helloPayload sends the registry as a string inside the payload, not as a
    // nested object.
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

} // namespace

KVStorePageBridge::KVStorePageBridge(quint16 port, QObject *parent)
    : QObject(parent)
    , bridgeServer(new KVStoreBridgeServer(this))
    , storeInstaller(new KVStoreInstaller(this))
{
    connect(bridgeServer, &KVStoreBridgeServer::messageReceived, this, &KVStorePageBridge::onMessageReceived);
    connect(storeInstaller, &KVStoreInstaller::sigLoadPlugin, this, &KVStorePageBridge::sigLoadPlugin);
    connect(storeInstaller, &KVStoreInstaller::sigLoadIconPack, this, &KVStorePageBridge::sigLoadIconPack);
    // Listening starts last, so that a page connecting at once finds the handlers in place.
    startListen(port);
}

KVStorePageBridge::~KVStorePageBridge()
{
    bridgeServer->setClosing();
    downloadItems.clear();
}

bool KVStorePageBridge::startListen(quint16 port)
{
    return bridgeServer->startListen(port);
}

quint16 KVStorePageBridge::getServerPort() const
{
    return bridgeServer->getServerPort();
}

void KVStorePageBridge::sendMessage(const QJsonObject &message)
{
    bridgeServer->sendMessage(message);
}

// A snapshot built anew for each registerIndex event, with the registry read from disk at that
// moment, so a page that registers again sees the installs recorded since.
QJsonObject KVStorePageBridge::helloPayload() const
{
    const QString softwareUUID = KVCoreConfiguration::getSoftwareUUID();
    const QString device = Utilities::getCurrentDevice();
    const QString cachePath = Utilities::getKeyvaneStoreCachePath() + "/" + "StoreCache.json";
    return QJsonObject{
        {QStringLiteral("device"), device},
        {QStringLiteral("softwareUUID"), softwareUUID},
        {QStringLiteral("version"), QStringLiteral(KEYVANE_SOFTWARE_VERSION)},
        {QStringLiteral("language"), device == QLatin1String("Abrenna_Vt27")
                                         ? QStringLiteral("en")
                                         : Utilities::getTranslatedFileName(softwareUUID)},
        {QStringLiteral("discoverCustomParameter"), KVCoreConfiguration::getStoreDiscoverCustomParameter()},
        {QStringLiteral("defaultDisplay"), pageName},
        {QStringLiteral("platform"), QSysInfo::productType()},
        {QStringLiteral("platformVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("keyvaneStoreCachePath"), cachePath},
        {QStringLiteral("keyvaneStoreCacheData"), storeCacheText(cachePath)},
    };
}

void KVStorePageBridge::reply(const QString &module, const QString &event, const QJsonObject &payload)
{
    sendMessage(QJsonObject{{ModuleKey, module}, {EventKey, event}, {PayloadKey, payload}});
}

bool KVStorePageBridge::ask(const QString &textKey, const QString &defaultText, const QString &title) const
{
    const QString template_ = translation(textKey, defaultText);
    // The title is filled in unescaped first, just to see whether the whole would be taken for
    // markup. If so, question and title are both escaped; otherwise the text stays as it is, since
    // plain text would show the escapes literally.
    QString text = template_.arg(title);
    // The title comes from the page: it is shown as written, never as markup.
    if (Qt::mightBeRichText(text))
        text = QStringLiteral("<p>%1</p>").arg(template_.toHtmlEscaped().arg(title.toHtmlEscaped()));
    const int answer =
        CustomMessageBox::showQuestion(LanguageUtilities::instance(), nullptr,
                                       translation(QStringLiteral("Store"), QStringLiteral("商店")), text,
                                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    return answer == QMessageBox::Ok;
}

// Entry point for each frame from the page. Events without a question come first and return early;
// an unknown or missing event matches nothing and is dropped without an answer. What remains must
// name a usable file and be accepted by the user before a handler runs.
void KVStorePageBridge::onMessageReceived(const QJsonObject &frame)
{
    const QString module = frame.value(ModuleKey).toString();
    const QString event = frame.value(EventKey).toString();
    const QJsonObject payload = frame.value(PayloadKey).toObject();
    const QString url = payload.value(QStringLiteral("url")).toString().trimmed();
    const QString title = payload.value(QStringLiteral("title")).toString();

    if (event == QLatin1String("registerIndex")) {
        reply(module, QStringLiteral("hello"), helloPayload());
        return;
    }
    if (event == QLatin1String("showKeyvane")) {
        emit sigShowKeyvane();
        return;
    }
    if (event == QLatin1String("openLibrary")) {
        Utilities::openFileUrl(Utilities::getKeyvaneAudioPath());
        return;
    }
    if (event == QLatin1String("openUrl")) {
        Utilities::openWebUrl(url);
        return;
    }
    if (event == QLatin1String("downloadCompleted")) {
        downloadCompletedByPage(payload);
        return;
    }
    const Request *request = requestOf(event);
    if (!request)
        return;

    qInfo().noquote() << request->logLine;
    const QJsonObject titleOnly{{QStringLiteral("title"), title}};
    // Every request names its item by the file of its address.
    if (KVStoreDownloadItem::fileNameOfUrl(url).isEmpty()) {
        qWarning().noquote() << "Store request refused, its address names no usable file:" << event;
        reply(module, QLatin1String(request->cancel), titleOnly);
        return;
    }
    if (!ask(QLatin1String(request->textKey), QString::fromUtf8(request->defaultText), title)) {
        reply(module, QLatin1String(request->cancel), titleOnly);
        return;
    }
    const QString confirm = QLatin1String(request->confirm);
    // The event picks the folder a download is saved in; the removal handlers find theirs on their
    // own. A request added to the table needs a branch here too, or the user would be asked and
    // then nothing would happen.
    if (event == QLatin1String("requestInstallPlugin"))
        requestDownload(module, event, title, url, Utilities::getKeyvanePluginsPath());
    else if (event == QLatin1String("requestInstallIconPack"))
        requestDownload(module, event, title, url, Utilities::getKeyvaneIconsPath());
    else if (event == QLatin1String("requestInstallScenes"))
        requestDownload(module, event, title, url, Utilities::getKeyvaneProfilePath());
    else if (event == QLatin1String("requestDownloadAudio"))
        requestDownload(module, event, title, url, Utilities::getKeyvaneAudioPath());
    else if (event == QLatin1String("requestUninstallPlugin"))
        requestUninstallPlugin(module, title, url);
    else if (event == QLatin1String("requestUninstallIconPack"))
        requestUninstallIconPack(module, title, url);
    else if (event == QLatin1String("requestDeleteAudio"))
        requestDeleteAudio(module, title, url);
}

// Prepares a download without transferring anything; the reply tells the page whether the file is
// needed. onMessageReceived has already refused addresses without a usable name, so urlFileName is
// not empty here.
void KVStorePageBridge::requestDownload(const QString &module, const QString &event, const QString &title,
                                        const QString &url, const QString &savePath)
{
    KVStoreDownloadItem item;
    item.storeModule = module;
    item.serverUrl = url;
    item.urlFileName = KVStoreDownloadItem::fileNameOfUrl(url);
    item.savePath = savePath;
    item.itemTitle = title;
    const QString itemName = item.itemName();
    const bool isPlugin = event == QLatin1String("requestInstallPlugin");
    const Request *request = requestOf(event);

    QDir().mkpath(savePath);
    if (event != QLatin1String("requestDownloadAudio")) {
        // An older copy would make the new download take another name.
        const QString older = native(savePath + "/" + item.urlFileName);
        // Finished files are matched by their exact name, so a renamed download would not find its
        // item. isFile() leaves a folder of that name untouched.
        if (QFileInfo(older).isFile())
            Utilities::deleteFile(older);
    }

    QJsonObject payload{{QStringLiteral("title"), title}};
    // A plugin already recorded or lying in the plugins folder is not fetched again; it is only
    // recorded for the current device model and announced. The record check comes first and also
    // drops a stale record whose folder is gone.
    if (isPlugin
        && (KVStoreCacheHandler::isPluginInstall(title, itemName) || KVStoreCacheHandler::isPluginExist(itemName))) {
        payload.insert(QStringLiteral("needToDownload"), false);
        KVStoreCacheHandler::updateStoreCacheData(module, title, itemName, QString(), url, QStringLiteral("install"));
        emit sigShowRedownloadedPlugin(itemName, native(savePath));
    } else {
        // Added before the reply goes out, so that even a prompt completion report finds its item.
        downloadItems.append(item);
        payload.insert(QStringLiteral("needToDownload"), true);
        payload.insert(QStringLiteral("softwareDownload"), false);
    }
    reply(module, QLatin1String(request->confirm), payload);
}

// Confirms first, then either passes a recorded plugin on by signal or, with nothing recorded,
// sends the page the "uninstall" event at once. This method itself does not edit the record of an
// installed plugin.
void KVStorePageBridge::requestUninstallPlugin(const QString &module, const QString &title, const QString &url)
{
    reply(module, QStringLiteral("confirmUninstallPlugin"), QJsonObject{{QStringLiteral("title"), title}});
    // Must give the same name as itemName(), under which the install was recorded: "clock.v2.zip"
    // becomes "clock.v2".
    const QString itemName = QFileInfo(KVStoreDownloadItem::fileNameOfUrl(url)).completeBaseName();
    if (KVStoreCacheHandler::isPluginInstall(title, itemName)) {
        emit sigUninstallPlugin(itemName, native(Utilities::getKeyvanePluginsPath()));
        return;
    }
    sendMessage(QJsonObject{{ModuleKey, QStringLiteral("plugins")},
                            {EventKey, QStringLiteral("uninstall")},
                            {PayloadKey, QJsonObject{{QStringLiteral("title"), title}}}});
}

// Unlike a plugin, an icon pack is taken off the record here, without a check that it is
// installed. The signal then names the pack and its folder, and the page's confirmation comes
// last.
void KVStorePageBridge::requestUninstallIconPack(const QString &module, const QString &title, const QString &url)
{
    const QString itemName = QFileInfo(KVStoreDownloadItem::fileNameOfUrl(url)).completeBaseName();
    KVStoreCacheHandler::updateStoreCacheData(module, title, itemName, QString(), url, QStringLiteral("uninstall"));
    emit sigUninstallIconPack(itemName, native(Utilities::getKeyvaneIconsPath()));
    reply(module, QStringLiteral("confirmUninstallIconPack"), QJsonObject{{QStringLiteral("title"), title}});
}

void KVStorePageBridge::requestDeleteAudio(const QString &module, const QString &title, const QString &url)
{
    const QString audioFolder = Utilities::getKeyvaneAudioPath();
    const QString itemName = QFileInfo(KVStoreDownloadItem::fileNameOfUrl(url)).completeBaseName();
    const QString file = native(audioFolder + "/" + itemName);
    if (Utilities::isPathInsideFolder(file, audioFolder) && QFileInfo(file).isFile() && !QFileInfo(file).isSymLink())
        Utilities::deleteFile(file);
    KVStoreCacheHandler::updateStoreCacheData(module, title, itemName, QString(), url, QStringLiteral("uninstall"));
    reply(module, QStringLiteral("confirmDeleteAudio"), QJsonObject{{QStringLiteral("title"), title}});
}

// The pointer refers into downloadItems and is valid only until the list next changes.
const KVStoreDownloadItem *KVStorePageBridge::findItem(const QString &fileName) const
{
    for (const KVStoreDownloadItem &item : downloadItems) {
        if (item.urlFileName == fileName)
            return &item;
    }
    return nullptr;
}

// Takes the first waiting item with this name and hands it on, with the path rebuilt from the
// item's own folder. False means that no item waits for the file, so nothing is installed.
bool KVStorePageBridge::completeDownload(const QString &fileName)
{
    for (int i = 0; i < downloadItems.size(); ++i) {
        if (downloadItems.at(i).urlFileName != fileName)
            continue;
        // Taking the item out of the list keeps a second report, here or from the page, from
        // installing it twice.
        const KVStoreDownloadItem item = downloadItems.takeAt(i);
        finishLater(item, native(item.savePath + "/" + item.urlFileName));
        return true;
    }
    return false;
}

void KVStorePageBridge::downloadCompletedByPage(const QJsonObject &payload)
{
    const QString filePath = payload.value(QStringLiteral("downloadFilePath")).toString();
    const QString fileName = QFileInfo(QDir::fromNativeSeparators(filePath)).fileName();
    for (int i = 0; i < downloadItems.size(); ++i) {
        const KVStoreDownloadItem &item = downloadItems.at(i);
        if (item.urlFileName != fileName)
            continue;
        // Only the file the item was saved as is taken.
        if (!samePath(filePath, item.savePath + "/" + item.urlFileName)) {
            qWarning().noquote() << "Store download report refused, the file lies elsewhere:" << fileName;
            // The item stays in the list, so a later report with the right path can still complete
            // it.
            return;
        }
        // Copied, because item is a reference into the list and dangles once the entry is taken
        // out.
        const KVStoreDownloadItem taken = downloadItems.takeAt(i);
        finishLater(taken, filePath);
        return;
    }
}

// Puts the install off to the event loop, so that the code handling the report finishes first.
// Item and path are captured by value, as the callers' locals are gone by then.
void KVStorePageBridge::finishLater(const KVStoreDownloadItem &item, const QString &filePath)
{
    KVClock::singleShot(0, this, [this, item, filePath] {
        storeInstaller->downloadFinished(item.storeModule, item.itemTitle, item.serverUrl, filePath, item.savePath);
    });
}

// Fetches one item directly, without a question, the waiting list or the page. A failure is only
// logged; the installer is not told, so no installFinished follows.
void KVStorePageBridge::startDownload(const KVStoreDownloadItem &item)
{
    if (!KVStoreDownloadItem::isUsableFileName(item.urlFileName) || item.savePath.isEmpty()) {
        qWarning().noquote() << "Store download not started, unusable file name:" << item.urlFileName;
        return;
    }
    QDir().mkpath(item.savePath);
    const QString target = native(item.savePath + "/" + item.urlFileName);
    auto *downloader = new Downloader(this);
    // The flag is read as soon as readyToDownload returns, so a completion counts only if it is
    // signalled during that call.
    bool completed = false;
    connect(downloader, &Downloader::sigDownloadCompleted, this, [&completed] { completed = true; });
    downloader->readyToDownload(item.serverUrl, target, 1, true);
    // The handler above writes to a local variable, so it must be disconnected before this method
    // returns; a later signal would write to a dead stack frame.
    downloader->disconnect(this);
    downloader->deleteLater();
    if (!completed || !QFileInfo(target).isFile()) {
        qWarning().noquote() << "Store download failed:" << item.urlFileName;
        return;
    }
    finishLater(item, target);
}
