/*
 * Signs the user in with a stored or received token, and downloads and installs plugins, icon
 * packs and scenes from the product service. Requests are kept by random ID in httpRequests, and
 * their successful replies meet in onReply, which passes on the sign-in result, starts the update
 * check or hands a product to handleProduct. From there a package goes through startDownload,
 * onDownloadCompleted, unpackPackage, finishUnpack and announceInstall. The downloaders table
 * holds one entry per product ID; waits can let a cancel change it, so ownership is checked again
 * after each of them.
 */
#include "KVStore/KVUser.h"

#include "KVStore/KVHttpRequest.h"
#include "KVStore/haveNewVersion.h"
#include "download/Downloader.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/KVPluginFolder.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/QtAESHandler.h"
#include "KVLibrary/ZipManager.h"
#include "catalogue/KVCoreConfiguration.h"
#include "profiles/KVProfileManager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaObject>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>

namespace {

// Part of the settings path in initUser. With another value the stored identifiers would not be
// found and new ones would be made.
const QString kCompany = QStringLiteral("Brightwell");
// Used both to send a request and, in onReply, to recognise its answer, so sender and receiver
// must share these constants.
const QString kUserInfo = QStringLiteral("/user/info");
const QString kOrderProduct = QStringLiteral("/client/order/product");
// Ends in a slash because the product ID is appended to it directly.
const QString kProductInfo = QStringLiteral("/user/productInfo/get/");

enum class Kind { None, Plugin, IconPack, Scene };

// The "get" and "download" spellings give the same kind. The comparison is case-sensitive, and any
// other text gives None, which startDownload refuses.
Kind kindOf(const QString &requestType)
{
    if (requestType == QLatin1String("getQuavenPlugin") || requestType == QLatin1String("downloadQuavenPlugin"))
        return Kind::Plugin;
    if (requestType == QLatin1String("getQuavenIcon") || requestType == QLatin1String("downloadQuavenIcon"))
        return Kind::IconPack;
    if (requestType == QLatin1String("getKeyvaneScene") || requestType == QLatin1String("downloadKeyvaneScene"))
        return Kind::Scene;
    return Kind::None;
}

// None gives an empty path, so callers must have ruled it out before they build a path from the
// result.
QString dataFolderOf(Kind kind)
{
    switch (kind) {
    case Kind::Plugin:
        return Utilities::getKeyvanePluginsPath();
    case Kind::IconPack:
        return Utilities::getKeyvaneIconsPath();
    case Kind::Scene:
        return Utilities::getKeyvaneProfilePath();
    case Kind::None:
        break;
    }
    return {};
}

// The text comes back with its %1 marker unfilled. Callers that name a product fill it with arg
// afterwards, so a translation has to keep the marker.
QString translation(const QString &key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(key, defaultText);
}

// Joins random groups of 8, 4, 4, 4 and 12 with dashes, the layout of a UUID.
QString randomIdentifier()
{
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(Utilities::getRandomString(8, true, false), Utilities::getRandomString(4, true, false),
             Utilities::getRandomString(4, true, false), Utilities::getRandomString(4, true, false),
             Utilities::getRandomString(12, true, false));
}

// Keeps the low 32 bits of the milliseconds since the epoch and reads them as signed. The value
// therefore wraps about every 49.7 days and can be negative: low bits 0xffffffff give -1, and 2^32
// + 5 milliseconds give 5. It cannot be turned back into a date by itself.
int timestampNow()
{
    return int(qint32(quint32(quint64(QDateTime::currentMSecsSinceEpoch()) & 0xffffffffu)));
}

// The file name of an address's path (no query): one component, not "."
// or ".."; empty when there is none such.
QString packageName(const QString &download)
{
    const QUrl url(download, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    // Decoded before the split, so an encoded slash counts as a separator too. For example,
    // /pkg/Clock.quavenPlugin?v=2 gives Clock.quavenPlugin, while /pkg/a%2F.. decodes to /pkg/a/..
    // and its last part is refused below.
    const QString path = url.path(QUrl::FullyDecoded);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A path ending in a slash leaves an empty name. A backslash separates folders on Windows, and
    // a null character would cut the name short in C interfaces, so both are refused.
    // startDownload relies on this to keep its target inside the downloads folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('\0')))
        return {};
    return name;
}

// The package name less its last suffix.
QString packageBase(const QString &download)
{
    // Clock.quavenPlugin.zip gives Clock.quavenPlugin, and Clock.quavenPlugin gives Clock. An
    // address without a package name gives an empty base, which callers must test before they join
    // it to a folder.
    return QFileInfo(packageName(download)).completeBaseName();
}

bool isSupportedStoreDevice()
{
    // Built once, at the first call. The device name has to match an entry exactly, including
    // case.
    static const QStringList models{QStringLiteral("Jm46"), QStringLiteral("HESTRIC"), QStringLiteral("RASTEL")};
    return models.contains(Utilities::getCurrentDevice());
}

// Reads the version from the installed folder's manifest. The result is also empty when the
// manifest has no Version text, and handleProduct and handleScene take empty as not installed.
QString installedVersion(const QString &root, const QString &folderName)
{
    // Without this test the path would be the root folder itself, and a manifest lying there would
    // be read as the product's.
    if (folderName.isEmpty())
        return {};
    return Utilities::getManifestJsonData(QDir::toNativeSeparators(root + "/" + folderName))
        .value(QStringLiteral("Version"))
        .toString();
}

// An installed plugin's folder, or one of the older upper-case ending.
bool isPluginFolderName(const QString &name)
{
    // The first test takes the last path component, so a full path may be passed, as finishUnpack
    // does.
    return KVPluginFolder::isInstalledName(QFileInfo(name).fileName()) || name.endsWith(QLatin1String(".KVPlugin"));
}

} // namespace

KVUser::KVUser(QObject *parent) : QObject(parent) {}

KVUser::~KVUser() = default;

// Each line goes to the debug output and to the listeners of sigPrintLog. Without noquote the
// debug stream would put quotes around the text.
void KVUser::log(const QString &line)
{
    qInfo().noquote() << line;
    emit sigPrintLog(line);
}

bool KVUser::isOnline()
{
    // A temporary downloader used just for this test. It never enters the downloaders table, so no
    // cancel can reach it.
    Downloader probe;
    return probe.checkIsNetworkOnline();
}

// ---- Sign-in ----------------------------------------------------------------

void KVUser::initUser()
{
    {
        // The block closes this settings object before the next one is opened. Each value is
        // written just when it is absent, so the identifiers stay the same from one start to the
        // next.
        QSettings coefficients(QSettings::NativeFormat, QSettings::UserScope, kCompany,
                               QStringLiteral("ClientCoefficients"));
        if (!coefficients.contains(QStringLiteral("KVW")))
            coefficients.setValue(QStringLiteral("KVW"), randomIdentifier());
        if (!coefficients.contains(QStringLiteral("KVW_timestamp")))
            coefficients.setValue(QStringLiteral("KVW_timestamp"),
                                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        if (!coefficients.contains(QStringLiteral("system_coefficient")))
            coefficients.setValue(QStringLiteral("system_coefficient"), randomIdentifier());
        coefficients.sync();
    }
    {
        QSettings software(QSettings::NativeFormat, QSettings::UserScope, kCompany,
                           KVCoreConfiguration::getSoftwareName());
        // Unlike the identifiers above, this is overwritten at each start.
        software.setValue(QStringLiteral("last_started_software_version"), QStringLiteral(KEYVANE_SOFTWARE_VERSION));
        software.sync();
    }

    // The token and the account record are loaded before the online test, so they are present
    // offline too. Being loaded does not count as signed in: loggedIn is not set here.
    userToken = Utilities::getUserToken();
    accountInfo = QJsonDocument::fromJson(Utilities::getLocalUserInfo().toUtf8()).object();
    if (!isOnline())
        return;
    // userToken keeps its stored, encrypted form; the decrypted text is just passed along to the
    // requests.
    sendSignInRequests(QtAESHandler::decryptECB(userToken, Utilities::getDataKey()));
}

// Makes a request and enters it in the table under a fresh random ID. Both handlers capture that
// ID, so each answer finds its own request even when several are under way.
QPointer<KVHttpRequest> KVUser::createHttpRequest()
{
    QString id;
    do {
        id = Utilities::getRandomString(32, true, true);
    } while (httpRequests.contains(id));
    // Has no parent, so nothing but dropRequest frees it. Every path out of onReply must therefore
    // end in that call.
    QPointer<KVHttpRequest> request = new KVHttpRequest();
    httpRequests.insert(id, request);
    connect(request, &KVHttpRequest::onHttpRequestReturn, this,
            [this, id](QString address, QString type, QString product, QString reply) {
                onReply(id, address, type, product, reply);
            });
    // A network error just releases the request. The sign-in state stays as it was, unlike after a
    // user-info reply with a bad code.
    connect(request, &KVHttpRequest::onHttpRequestReturnError, this,
            [this, id](QString, QNetworkReply::NetworkError, QString) { dropRequest(id); });
    return request;
}

void KVUser::dropRequest(const QString &id)
{
    // Taking the entry out first makes a second call for the same ID harmless: it gets a null
    // pointer and does nothing.
    const QPointer<KVHttpRequest> request = httpRequests.take(id);
    if (request)
        request->deleteLater();
}

// Sends two independent requests, one for the account record and one for the owned products. Their
// replies may arrive in either order, so neither handler may count on the other having run.
void KVUser::sendSignInRequests(const QString &plainToken)
{
    if (QPointer<KVHttpRequest> info = createHttpRequest())
        info->getHttpRequest(plainToken, kUserInfo);
    if (QPointer<KVHttpRequest> products = createHttpRequest())
        products->postHttpRequest(plainToken, kOrderProduct, QStringLiteral("getAll"));
}

void KVUser::onReply(const QString &id, const QString &interfaceAddress, const QString &requestType,
                     const QString &productID, const QString &replyText)
{
    // Text that is not a JSON object gives an empty object here, hence code 0, and is handled as a
    // failure below.
    const QJsonObject reply = QJsonDocument::fromJson(replyText.toUtf8()).object();
    const int code = reply.value(QStringLiteral("code")).toInt(0);
    log(interfaceAddress + "  " + requestType + "  onHttpRequestReturn ==> code " + QString::number(code));

    if (code != 200) {
        // Nothing is emitted: the button keeps what it shows and the stored
        // token stays for the next start, so a failing service signs nobody out.
        if (interfaceAddress == kUserInfo) {
            // Just the in-memory state is cleared, and just for the account request. A failed
            // product request leaves the user signed in.
            marketplaceWebSocket.clear();
            userToken.clear();
            accountInfo = QJsonObject();
            loggedIn = false;
        }
        dropRequest(id);
        return;
    }

    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    // The account and order addresses are compared whole. The product-info address has the product
    // ID at its end, so it is matched by contains.
    if (interfaceAddress == kUserInfo) {
        emit sigUpdateLoginState(true, data);
    } else if (interfaceAddress == kOrderProduct || interfaceAddress.contains(kProductInfo)) {
        if (requestType == QLatin1String("getAll")) {
            // Released before the update checks because these start downloads, which can wait. A
            // list missing from the reply gives an empty array and so no updates.
            dropRequest(id);
            tryToUpdatePlugins(data.value(QStringLiteral("Keyvane Plugins")).toArray());
            tryToUpdateIconPacks(data.value(QStringLiteral("Keyvane Icons")).toArray());
            return;
        }
        if (requestType == QLatin1String("getQuavenPlugin") || requestType == QLatin1String("getQuavenIcon")
            || requestType == QLatin1String("getKeyvaneScene")) {
            // The handling may wait for the user and for downloads; the
            // request is done with first.
            dropRequest(id);
            handleProduct(data, productID, requestType);
            return;
        }
    }
    // Reached after the account reply and for replies of an unknown address or request type, which
    // need no more than their release.
    dropRequest(id);
}

void KVUser::createUser()
{
    log(QStringLiteral("Open the registration page"));
    Utilities::openWebUrl(KVHttpRequest::accountServiceUrl() + QStringLiteral("/register?redirect_uri=true"));
}

void KVUser::login()
{
    log(QStringLiteral("Open the login page"));
    Utilities::openWebUrl(KVHttpRequest::accountServiceUrl() + QStringLiteral("/login?redirect_uri=true"));
}

void KVUser::viewUserInfo()
{
    QString language = Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID());
    // Just this one language code is shortened; the others are passed on as they are.
    if (language == QLatin1String("zh_CN"))
        language = QStringLiteral("zh");
    log(QStringLiteral("Open the user page"));
    // Both values are percent-encoded so that characters such as & or + cannot break up the query.
    // They go in with a single arg call, because with chained calls a percent sequence in the
    // first value could be taken for a place marker.
    Utilities::openWebUrl(KVHttpRequest::accountServiceUrl()
                          + QStringLiteral("/login?lang=%1&page=userInfo&token=%2")
                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(language)),
                                     QString::fromLatin1(QUrl::toPercentEncoding(userToken))));
}

// Changes no state itself. The clearing and saving for a signed-out user is the work of
// updateLoginState with false.
void KVUser::logout()
{
    emit sigUpdateLoginState(false, QJsonObject());
}

// Takes over a token that came with a link. An empty one leaves the current token alone. Offline,
// the token is kept in memory but no request is sent; saving it is left to updateLoginState.
void KVUser::loginWidthToken(const QString &token)
{
    if (token.isEmpty())
        return;
    userToken = token;
    accountInfo = QJsonDocument::fromJson(Utilities::getLocalUserInfo().toUtf8()).object();
    if (!isOnline())
        return;
    log(QStringLiteral("A login token was received from a link"));
    sendSignInRequests(QtAESHandler::decryptECB(userToken, Utilities::getDataKey()));
}

void KVUser::setToken(QPointer<QWebSocket> socket, const QString &token)
{
    // Unlike loginWidthToken, this stores the socket and the token before any test, so an empty
    // token replaces the current one and ends the call without a request.
    marketplaceWebSocket = socket;
    userToken = token;
    if (token.isEmpty() || !isOnline())
        return;
    log(QStringLiteral("A login token was received from the account page"));
    sendSignInRequests(QtAESHandler::decryptECB(token, Utilities::getDataKey()));
}

// Sets the sign-in state and writes it to disk. On sign-out the token is cleared before it is
// saved, so the stored token is emptied as well and the next start does not find the old one.
void KVUser::updateLoginState(bool isLogin, const QJsonObject &info)
{
    loggedIn = isLogin;
    accountInfo = info;
    if (!isLogin)
        userToken.clear();
    Utilities::saveUserToken(userToken);
    // The record's file is written into the "space" folder, made here on
    // the first sign-in.
    QDir().mkpath(QDir::toNativeSeparators(Utilities::getAppDataLocation() + "/space"));
    Utilities::saveLocalUserInfo(QString::fromUtf8(QJsonDocument(accountInfo).toJson(QJsonDocument::Compact)));
}

// ---- Notifications file ---------------------------------------------------------

QString KVUser::notificationFilePath()
{
    return QDir::toNativeSeparators(Utilities::getAppDataLocation() + "/data/application_cache.json");
}

// Reads the whole file, puts the new entry in front and writes everything back. Entries thus run
// from newest to oldest, and other keys in the document are kept.
void KVUser::saveLocalNotification(const QString &data, const QString &message, const QString &status,
                                   int timestamp, const QString &title, const QString &type)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("data"), data);
    entry.insert(QStringLiteral("message"), message);
    entry.insert(QStringLiteral("status"), status);
    entry.insert(QStringLiteral("timestamp"), timestamp);
    entry.insert(QStringLiteral("title"), title);
    entry.insert(QStringLiteral("type"), type);

    const QString path = notificationFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonObject document;
    {
        // The block closes the file before it is replaced below; Windows can refuse to replace a
        // file that is still open. A missing or unreadable file starts an empty document.
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly))
            document = QJsonDocument::fromJson(file.readAll()).object();
    }
    QJsonArray notifications = document.value(QStringLiteral("notifications")).toArray();
    notifications.prepend(entry);
    document.insert(QStringLiteral("notifications"), notifications);
    // QSaveFile writes to a temporary file and puts it in place at commit, so an interrupted write
    // leaves the previous file whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(document).toJson(QJsonDocument::Indented)) < 0
        || !out.commit())
        qWarning().noquote() << "Unable to write the notifications file" << path;

    // Sent even when writing failed, so the user still sees the notification in this session.
    emit sigUpdateNotificationButtonState(true);
    emit sigLoadingMessageNotification(entry);
}

// ---- Downloads and installs -----------------------------------------------------

QString KVUser::downloadFolder()
{
    return QDir::toNativeSeparators(Utilities::getAppDataLocation() + "/downloads");
}

// Checks the request, enters a downloader in the table, waits for the online test and then starts
// the transfer. Since the table can change during each wait, the entry is compared with this
// call's own downloader before every further step.
void KVUser::startDownload(const QString &requestType, const QString &productID, QString name,
                           const QString &download, bool isUpdate)
{
    // One download per product at a time; a repeated request is dropped without a message.
    if (productID.isEmpty() || downloaders.contains(productID))
        return;
    const Kind kind = kindOf(requestType);
    if (kind == Kind::None) {
        log(QStringLiteral("Download refused: unknown request type ") + requestType);
        return;
    }
    const QString fileName = packageName(download);
    if (fileName.isEmpty()) {
        log(QStringLiteral("Download refused: the address names no package file"));
        return;
    }

    QPointer<Downloader> downloader = new Downloader(this);
    // Entered at once, so a second start during the online test is refused.
    // The downloader is deleted here once its work is over; a cancel while
    // this call waits only takes it out of the table.
    downloaders.insert(productID, downloader);
    // Tells disposeDownloader that this call still uses the object, so that a cancel leaves the
    // deletion to finish.
    downloader->setProperty("starting", true);
    // Every exit after the table entry must go through here. If the entry is gone or belongs to a
    // newer download, the downloader is deleted; otherwise it stays in the table and runs on.
    const auto finish = [this, productID, downloader] {
        if (!downloader)
            return;
        downloader->setProperty("starting", false);
        if (downloaders.value(productID) != downloader)
            downloader->deleteLater();
    };
    if (!downloader->checkIsNetworkOnline()) {
        // Removes just its own entry. After a cancel and a new start the same product ID may
        // already belong to another downloader.
        if (downloaders.value(productID) == downloader)
            downloaders.remove(productID);
        finish();
        return;
    }
    // The online test succeeded, but a cancel may have come while it ran. In that case nothing is
    // announced or downloaded.
    if (!downloader || downloaders.value(productID) != downloader) {
        finish();
        return;
    }

    // Profiles download quietly: no progress signal and no download item, as they are imported
    // rather than installed.
    const bool isProfile = fileName.endsWith(QLatin1String(".keyvaneProfile"));
    Install install{productID, name, requestType, isUpdate};
    connect(downloader, &Downloader::sigUpdateDownloadProgressWithTotalSize, this,
            [this, productID, isProfile](int value, int total) {
                if (!isProfile)
                    emit sigUpdateDownloadProgress(productID, value, total);
            });
    // The completion handler uses this pointer to find the table entry by comparison.
    Downloader *raw = downloader.data();
    connect(downloader, &Downloader::sigDownloadCompleted, this,
            [this, raw, install](QString completed) { onDownloadCompleted(raw, install, completed); });

    if (kind == Kind::Plugin || kind == Kind::IconPack) {
        const bool plugin = kind == Kind::Plugin;
        const QString title =
            plugin ? translation(QStringLiteral("StartDownloadingPlugin"), QStringLiteral("开始下载\"%1\"插件。")).arg(name)
                   : translation(QStringLiteral("StartDownloadingIconPack"), QStringLiteral("开始下载\"%1\"图标包。"))
                         .arg(name);
        const QString message = translation(QStringLiteral("YouCanCheckTheDownloadProgressInTheNotification"),
                                            QStringLiteral("您可以在通知中查看下载进度。"));
        // Both kinds are recorded in the notifications file. The pop-up below is for icon packs
        // alone.
        saveLocalNotification(name, message, QStringLiteral("information"), timestampNow(), title,
                              plugin ? QStringLiteral("plugin") : QStringLiteral("iconpack"));
        if (!plugin)
            emit sigCreateNotification(title, message, QPixmap(QStringLiteral(":/images/information.png")), 3000);
    }

    QDir().mkpath(dataFolderOf(kind));
    QDir().mkpath(downloadFolder());
    const QString target = QDir::toNativeSeparators(downloadFolder() + "/" + fileName);
    if (!isProfile)
        emit sigCreateDownloadItem(productID, name, target);
    // Slots connected to the signal above run first and may have cancelled the download, so
    // ownership is tested once more.
    if (downloader && downloaders.value(productID) == downloader) {
        // Recorded before the transfer starts, because the cancel methods read this property to
        // learn which file to remove.
        downloader->setProperty("downloadFile", target);
        downloader->readyToDownload(download, target, 4, true);
    }
    finish();
}

void KVUser::onDownloadCompleted(Downloader *downloader, const Install &install, const QString &fileName)
{
    // Searches by pointer instead of product ID, since the ID may by now belong to a newer
    // download. The key is copied before erase, which invalidates the iterator, and the loop ends
    // there.
    for (auto it = downloaders.begin(); it != downloaders.end(); ++it) {
        if (it.value() == downloader) {
            const QString productID = it.key();
            downloaders.erase(it);
            emit sigDownloadFinished(productID);
            break;
        }
    }
    const Kind kind = kindOf(install.requestType);
    const QFileInfo kept(fileName);
    // Decided by the file name, whatever the request type was. The install steps below do not
    // apply to a profile.
    if (fileName.endsWith(QLatin1String(".keyvaneProfile"))) {
        KVProfileManager::instance()->importProfile(fileName, true);
        return;
    }
    QString archive = fileName;
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".quavenplugin")) || lower.endsWith(QLatin1String(".quavenicon"))
        || lower.endsWith(QLatin1String(".kvicon"))) {
        // Package files are given a .zip ending for the test below: Clock.quavenPlugin becomes
        // Clock.quavenPlugin.zip.
        archive = fileName + ".zip";
        // QFile::rename does not overwrite, so a leftover archive of the same name would make it
        // fail.
        QFile::remove(archive);
        if (!QFile::rename(fileName, archive)) {
            log(QStringLiteral("Unable to rename the downloaded package ") + kept.fileName());
            QFile::remove(fileName);
            return;
        }
    }
    // A scene that is not a profile ends here, even as a .zip file. The file is deleted because
    // nothing else would use it.
    if (!archive.endsWith(QLatin1String(".zip")) || kind == Kind::Scene) {
        log(QStringLiteral("Not an installable package: ") + kept.fileName());
        QFile::remove(archive);
        return;
    }
    // The base comes from the name before the renaming: Clock.quavenPlugin gives Clock, while a
    // download named Clock.quavenPlugin.zip gives Clock.quavenPlugin. finishUnpack looks for older
    // copies in both forms.
    unpackPackage(archive, kept.completeBaseName(), dataFolderOf(kind), install);
}

void KVUser::unpackPackage(const QString &archive, const QString &base, const QString &root,
                           const Install &install)
{
    // Unpacked beside the installed copies first; they are replaced only
    // once the new one is complete.
    const QString staging =
        QDir::toNativeSeparators(root + "/.install-" + Utilities::getRandomString(12, true, true));
    if (!QDir().mkpath(staging)) {
        log(QStringLiteral("Unable to make the install folder ") + staging);
        QFile::remove(archive);
        return;
    }
    // Results come by signal, so the object must outlive this call. Whichever handler runs
    // schedules its deletion.
    auto *zip = new ZipManager(ZipManager::LibraryQuaZip, this);
    connect(zip, &ZipManager::unPackageFinish, this,
            [this, zip, staging, base, root, install](const QString &path, const QString &folderName) {
                zip->deleteLater();
                finishUnpack(staging, path, folderName, base, root, install);
            });
    // On failure the staging folder and the archive go, and the installed copies have not been
    // touched yet.
    connect(zip, &ZipManager::unPackageError, this, [this, zip, staging, archive](const QString &message) {
        zip->deleteLater();
        log(QStringLiteral("Package not installed: ") + message);
        Utilities::deleteFileOrFolder(staging);
        QFile::remove(archive);
    });
    zip->unPackage(archive, staging, QByteArray(), QString(), true);
}

void KVUser::finishUnpack(const QString &staging, const QString &topFolderPath, const QString &topFolderName,
                          const QString &base, const QString &root, const Install &install)
{
    // Accepts just a folder lying directly in the staging folder under the reported name.
    // Staging/Clock.quavenPlugin with the name Clock.quavenPlugin passes; an empty name, the
    // staging folder itself or a deeper folder does not. Later steps use the name as the installed
    // folder's name.
    if (topFolderName.isEmpty() || QDir::cleanPath(topFolderPath) == QDir::cleanPath(staging)
        || QDir::cleanPath(topFolderPath) != QDir::cleanPath(staging + "/" + topFolderName)) {
        log(QStringLiteral("Package not installed: it holds no single top folder"));
        Utilities::deleteFileOrFolder(staging);
        return;
    }

    const QString pluginsRoot = Utilities::getKeyvanePluginsPath();
    // Cleaned paths are compared so that separators or doubled slashes do not make the same folder
    // look different.
    const bool intoPlugins = QDir::cleanPath(root) == QDir::cleanPath(pluginsRoot);
    // The older copy of the same kind only: an icon pack never removes a
    // plugin of the same name, nor the other way round.
    if (intoPlugins)
        removeFolderIgnoringCase(pluginsRoot, base + ".quavenPlugin", true);
    else
        removeFolderIgnoringCase(Utilities::getKeyvaneIconsPath(), base + ".quavenICON", false);
    const QString previous = QDir::toNativeSeparators(root + "/" + base);
    // With an empty base the path would be the install root, and the deletion below would take
    // every installed package with it.
    if (!base.isEmpty() && QFileInfo::exists(previous)) {
        // The plugin is stopped before its folder is deleted, since a running one may hold files
        // open. The stopper is optional and is tested before use.
        if (!previous.endsWith(QLatin1String(".kvIconPack")) && isPluginFolderName(previous) && pluginStopper)
            pluginStopper(base, QDir::toNativeSeparators(root));
        Utilities::deleteFileOrFolder(previous);
    }
    // The folder name inside the package can differ from the file's base name, so a copy under
    // this name is looked for separately. It has to be gone before the move, which does not
    // replace an existing folder.
    const QString target = QDir::toNativeSeparators(root + "/" + topFolderName);
    if (QFileInfo::exists(target)) {
        if (intoPlugins && pluginStopper)
            pluginStopper(topFolderName, QDir::toNativeSeparators(root));
        Utilities::deleteFileOrFolder(target);
    }
    if (!QDir().rename(topFolderPath, target)) {
        log(QStringLiteral("Package not installed: unable to move it into place"));
        Utilities::deleteFileOrFolder(staging);
        return;
    }
    // Removes what is left of the staging folder before anyone is told of the install.
    Utilities::deleteFileOrFolder(staging);
    announceInstall(topFolderName, root, install);
}

// Removes the first folder whose name matches without regard to case, so clock.quavenplugin is
// found for Clock.quavenPlugin. Symbolic links are not listed and so are left alone.
void KVUser::removeFolderIgnoringCase(const QString &parent, const QString &folderName, bool stopPlugin)
{
    const QFileInfoList folders = QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        if (folder.fileName().compare(folderName, Qt::CaseInsensitive) != 0)
            continue;
        // Passes the name as it stands on disk, which can differ in case from the one searched
        // for.
        if (stopPlugin && pluginStopper)
            pluginStopper(folder.fileName(), QDir::toNativeSeparators(parent));
        // A failure is just logged; the caller carries on with the install.
        if (!QDir(folder.absoluteFilePath()).removeRecursively())
            log(QStringLiteral("Failed to remove folder:") + QDir::toNativeSeparators(folder.absoluteFilePath()));
        return;
    }
}

void KVUser::announceInstall(const QString &folderName, const QString &root, const Install &install)
{
    const QString path = QDir::toNativeSeparators(root);
    const QPixmap success(QStringLiteral(":/images/success.png"));
    // The folder's ending decides what is announced, not the request type. Icon pack endings are
    // case-sensitive here, while the plugin ending below is not. A folder that fits neither is
    // installed without a signal or notification.
    if (folderName.endsWith(QLatin1String(".quavenICON")) || folderName.endsWith(QLatin1String(".KVICON"))) {
        if (install.isUpdate)
            emit sigUpdateIconPack(folderName, path);
        else
            emit sigLoadIconPack(folderName, path);
        const QString title = translation(QStringLiteral("TheIconPackHasBeenInstalled"),
                                          QStringLiteral("已经安装\"%1\"图标包。"))
                                  .arg(install.name);
        const QString message = translation(QStringLiteral("YouCanFindThisIconPackInTheIconLibrary"),
                                            QStringLiteral("您可以在图标库中找到此图标包。"));
        saveLocalNotification(install.name, message, QStringLiteral("success"), timestampNow(), title,
                              QStringLiteral("iconpack"));
        emit sigCreateNotification(title, message, success, 3000);
    } else if (folderName.toLower().endsWith(QLatin1String(".quavenplugin"))
               || KVPluginFolder::isInstalledFolder(root + "/" + folderName)) {
        // The flag comes from startDownload: true from the update check, false for a product the
        // user confirmed.
        if (install.isUpdate)
            emit sigUpdatePlugin(folderName, path);
        else
            emit sigLoadPlugin(folderName, path);
        const QString title =
            translation(QStringLiteral("ThePluginHasBeenInstalled"), QStringLiteral("已经安装\"%1\"插件。"))
                .arg(install.name);
        const QString message = translation(QStringLiteral("YouCanFindThisPluginInTheActionList"),
                                            QStringLiteral("您可以在操作列表中找到此插件。"));
        saveLocalNotification(install.name, message, QStringLiteral("success"), timestampNow(), title,
                              QStringLiteral("plugin"));
        emit sigCreateNotification(title, message, success, 3000);
    }
}

// The caller must have taken the downloader out of the table first, because a start that is still
// waiting deletes just those no longer listed there.
void KVUser::disposeDownloader(Downloader *downloader)
{
    downloader->cancelDownload();
    // While its start still waits, the start deletes it on return.
    if (!downloader->property("starting").toBool())
        downloader->deleteLater();
}

void KVUser::onCancelDownload(QString productID, QString downloadFile)
{
    // Taking the entry out is what marks the download as cancelled for startDownload. An unknown
    // product ID gives null and ends the call.
    const QPointer<Downloader> downloader = downloaders.take(productID);
    if (!downloader)
        return;
    // The file removed is the downloader's own target, never a path from
    // outside.
    Q_UNUSED(downloadFile)
    const QString file = downloader->property("downloadFile").toString();
    disposeDownloader(downloader);
    // The path was copied beforehand because the downloader may be gone when the timer fires. The
    // delay gives the cancelled transfer time to let go of the file, which Windows would otherwise
    // refuse to delete.
    KVClock::singleShot(100, this, [file] {
        if (!file.isEmpty() && QFileInfo::exists(file))
            Utilities::deleteFileOrFolder(file);
    });
}

void KVUser::cancelAllDownloads()
{
    // Works on a copy of the keys, since the loop removes entries from the table while it runs.
    const QStringList ids = downloaders.keys();
    for (const QString &id : ids) {
        const QPointer<Downloader> downloader = downloaders.take(id);
        if (!downloader)
            continue;
        const QString file = downloader->property("downloadFile").toString();
        disposeDownloader(downloader);
        KVClock::singleShot(30, this, [file] {
            if (!file.isEmpty() && QFileInfo::exists(file))
                Utilities::deleteFileOrFolder(file);
        });
    }
}

// ---- Update checks ----------------------------------------------------------------

void KVUser::tryToUpdatePlugins(const QJsonArray &plugins)
{
    tryToUpdate(plugins, Utilities::getKeyvanePluginsPath(), QStringLiteral("getQuavenPlugin"));
}

void KVUser::tryToUpdateIconPacks(const QJsonArray &iconPacks)
{
    tryToUpdate(iconPacks, Utilities::getKeyvaneIconsPath(), QStringLiteral("getQuavenIcon"));
}

// Goes through the owned products and starts an update for those that are installed here and older
// than the offered version. The user is not asked, unlike in handleProduct.
void KVUser::tryToUpdate(const QJsonArray &list, const QString &root, const QString &requestType)
{
    for (const QJsonValue &value : list) {
        const QJsonObject product = value.toObject();
        const QString id = product.value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            continue;
        const QString download = product.value(QStringLiteral("download")).toString();
        const QString base = packageBase(download);
        // The folder must exist under the package's base name: for Clock.quavenPlugin.zip that is
        // Clock.quavenPlugin in the root. Products the user owns but has not installed are
        // skipped.
        if (base.isEmpty() || !QFileInfo::exists(QDir::toNativeSeparators(root + "/" + base)))
            continue;
        const QString installed = installedVersion(root, base);
        // A folder whose version cannot be read is not skipped but downloaded again.
        if (!installed.isEmpty() && !haveNewVersion(installed, product.value(QStringLiteral("version")).toString()))
            continue;
        startDownload(requestType, id, product.value(QStringLiteral("name")).toString(), download, true);
    }
}

// ---- Product requests ---------------------------------------------------------------

void KVUser::onGetPlugin(const QString &token, const QString &productID)
{
    // A link without a token is ignored altogether, even when somebody is signed in.
    if (token.isEmpty())
        return;
    // A link signs in only when nobody is signed in.
    if (!loggedIn)
        loginWidthToken(token);
    // Does not wait for the sign-in replies. The answer comes to onReply, which recognises it by
    // the request type and passes it to handleProduct.
    if (QPointer<KVHttpRequest> request = createHttpRequest())
        request->tmpGetHttpRequest(kProductInfo + productID, QStringLiteral("getQuavenPlugin"), productID);
    log(QStringLiteral("getQuavenPlugin== 开始下载插件"));
}

void KVUser::onGetIconPack(const QString &token, const QString &productID)
{
    if (token.isEmpty())
        return;
    if (!loggedIn)
        loginWidthToken(token);
    if (QPointer<KVHttpRequest> request = createHttpRequest())
        request->tmpGetHttpRequest(kProductInfo + productID, QStringLiteral("getQuavenIcon"), productID);
}

void KVUser::onGetScene(const QString &token, const QString &productID)
{
    if (token.isEmpty())
        return;
    if (!loggedIn)
        loginWidthToken(token);
    log(QStringLiteral("开始下载场景:"));
    // Goes to the order address with the current user's token, so the token from the link matters
    // here just when nobody was signed in.
    if (QPointer<KVHttpRequest> request = createHttpRequest())
        request->postHttpRequest(QtAESHandler::decryptECB(userToken, Utilities::getDataKey()), kOrderProduct,
                                 QStringLiteral("getKeyvaneScene"), productID);
}

// No is the default button, and any answer other than Yes counts as a refusal.
bool KVUser::confirm(const QString &text)
{
    return CustomMessageBox::showQuestion(LanguageUtilities::instance(), nullptr,
                                          KVCoreConfiguration::getSoftwareName(), text,
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

// Decides what to do with a product the user asked for: a scene goes to handleScene, a missing or
// older package is offered for download, and a current one just brings a short notice.
void KVUser::handleProduct(const QJsonObject &data, const QString &productID, const QString &requestType)
{
    // The reply must be about the product that was requested. An ID that is not text reads as
    // empty and is refused as well.
    if (data.value(QStringLiteral("id")).toString() != productID || productID.isEmpty())
        return;
    const QString version = data.value(QStringLiteral("version")).toString();
    const QString download = data.value(QStringLiteral("download")).toString();
    const QString name = data.value(QStringLiteral("name")).toString();
    log(QStringLiteral("Product package: ") + packageName(download));
    const QString base = packageBase(download);

    // Scenes leave before the product type and device tests, which apply to plugins and icon
    // packs.
    if (requestType == QLatin1String("getKeyvaneScene")) {
        handleScene(data, productID, name, download);
        return;
    }
    const bool plugin = requestType == QLatin1String("getQuavenPlugin");
    const int productType = data.value(QStringLiteral("productType")).toInt(0);
    // The request type, the product type and, for plugins, the download address must agree;
    // otherwise the reply is dropped without a message.
    if (plugin && (productType != 6 || !download.contains(QLatin1String("quavenPlugin"))))
        return;
    if (!plugin && productType != 7)
        return;
    if (!isSupportedStoreDevice())
        return;

    const QString root = plugin ? Utilities::getKeyvanePluginsPath() : Utilities::getKeyvaneIconsPath();
    const QString local = installedVersion(root, base);
    // A first install and an upgrade take the same path and ask the same question. Both pass false
    // for isUpdate, so announceInstall sends the load signal even when an older copy is replaced.
    if (local.isEmpty() || haveNewVersion(local, version)) {
        const QString question = translation(QStringLiteral("DownloadAndInstallProduct"),
                                             QStringLiteral("Download and install \"%1\"?"))
                                     .arg(name);
        if (confirm(question))
            startDownload(requestType, productID, name, download, false);
        return;
    }
    const QString title =
        plugin ? translation(QStringLiteral("PluginHasBeenInstalled"), QStringLiteral("\"%1\"插件已经安装。")).arg(name)
               : translation(QStringLiteral("IconPackHasBeenInstalled"), QStringLiteral("\"%1\"图标包已经安装。"))
                     .arg(name);
    const QString message =
        plugin ? translation(QStringLiteral("YouCanFindThisPluginInTheActionList"),
                             QStringLiteral("您可以在操作列表中找到此插件。"))
               : translation(QStringLiteral("YouCanFindThisIconPackInTheIconLibrary"),
                             QStringLiteral("您可以在图标库中找到此图标包。"));
    emit sigCreateTmpNotification(title, message, QPixmap(QStringLiteral(":/images/information.png")), 1500);
}

void KVUser::handleScene(const QJsonObject &data, const QString &productID, const QString &name,
                         const QString &download)
{
    const QString question =
        translation(QStringLiteral("DownloadAndInstallProduct"), QStringLiteral("Download and install \"%1\"?"))
            .arg(name);
    if (!confirm(question))
        return;
    // The field lists plugin IDs separated by semicolons: 12;15 gives two. An empty field still
    // gives one empty entry, so the logged count is then 1.
    const QStringList ids = data.value(QStringLiteral("frontPlugin")).toString().split(QLatin1Char(';'));
    // The scene starts first and does not depend on its plugins: refusing them below does not stop
    // it.
    startDownload(QStringLiteral("getKeyvaneScene"), productID, name, download, false);
    log(QStringLiteral("Scene prerequisites: ") + ids.join(QLatin1Char(';')) + QStringLiteral(" (")
        + QString::number(ids.size()) + QStringLiteral(")"));

    const QJsonArray plugins = data.value(QStringLiteral("Keyvane Plugins")).toArray();
    QList<QPair<QString, QJsonObject>> missing;
    // Collects the listed plugins that have a record in the reply and no readable version on disk,
    // in the order of the ID list. An ID without a record is passed over.
    for (const QString &id : ids) {
        for (const QJsonValue &value : plugins) {
            const QJsonObject record = value.toObject();
            if (record.value(QStringLiteral("id")).toString() != id)
                continue;
            const QString recordDownload = record.value(QStringLiteral("download")).toString();
            const QString base = packageBase(recordDownload);
            log(QStringLiteral("Prerequisite package: ") + packageName(recordDownload) + QStringLiteral(" ") + base);
            if (installedVersion(Utilities::getKeyvanePluginsPath(), base).isEmpty())
                missing.append({id, record});
        }
    }
    if (missing.isEmpty())
        return;
    const int answer = CustomMessageBox::showInformation(
        LanguageUtilities::instance(), nullptr, KVCoreConfiguration::getSoftwareName(),
        QStringLiteral("该场景有前置插件，是否下载已获得的插件 ？"), QMessageBox::Yes | QMessageBox::Cancel,
        QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    // Each download starts from the event loop of the GUI thread.
    for (const auto &pair : missing) {
        const QString id = pair.first;
        const QString recordName = pair.second.value(QStringLiteral("name")).toString();
        const QString recordDownload = pair.second.value(QStringLiteral("download")).toString();
        // The values are captured by copy because the list is gone once this method returns. If
        // this object is destroyed first, Qt drops the queued calls.
        QMetaObject::invokeMethod(
            this,
            [this, id, recordName, recordDownload] {
                startDownload(QStringLiteral("getQuavenPlugin"), id, recordName, recordDownload, false);
            },
            Qt::QueuedConnection);
    }
}
