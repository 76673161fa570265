/*
 * Drives KVUser, its account button and its download panel end to end against a local HTTP peer
 * that plays the account service and the file server. A test scripts replies on the peer, lets the
 * user object sign in, ask for a product or start a download, then judges the outcome by emitted
 * signals, the requests the peer recorded, files on disk and captured log lines. Settings, the
 * stored token, the plugin folders and the log are shared by the tests, so init() resets them
 * before each one. Time-outs and delays run on a manual clock, and message boxes take queued
 * answers, so no test needs a person or a long wait.
 */
#include "Fixtures.h"
#include "FolderBytes.h"
#include "HttpPeer.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "RawArchive.h"

#include "KVStore/KVUser.h"
#include "KVStore/haveNewVersion.h"
#include "KVStore/ui/KVUserButton.h"
#include "download/ui/KVDownloadProgressWidget.h"
#include "download/KVDownloadLimits.h"
#include "download/KVReplyTimeout.h"
#include "download/ui/KVDownloadItem.h"
#include "keys/KVKeyInteraction.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/QtAESHandler.h"
#include "catalogue/KVCoreConfiguration.h"

#include <QBuffer>
#include <QJsonArray>
#include <QMouseEvent>
#include <QMenu>
#include <QJsonDocument>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QWebSocket>

namespace {

// Guards logLines. Qt calls a message handler on whichever thread logs, so both the handler and
// the reader take this lock.
QMutex logMutex;
QStringList logLines;

// Qt message handler that only collects. It forwards nothing, so while it is installed a message
// can be seen through capturedLog() alone.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&logMutex);
    logLines << message;
}

// Hands out a copy made under the lock, so a test can filter or loop over it while other threads
// go on logging.
QStringList capturedLog()
{
    QMutexLocker lock(&logMutex);
    return logLines;
}

// Compact output has no line breaks or padding, which keeps reply bodies and manifests on one
// line.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Wraps the data in the service's success envelope. The 200 here is the code inside the body and
// is separate from the HTTP status, which a test sets with setStatus().
QByteArray okReply(const QJsonObject &data)
{
    return json(QJsonObject{{"code", 200}, {"data", data}});
}

// A plugin package: one top folder holding a manifest of the version.
QByteArray packageBytes(const QString &topFolder, const QString &version)
{
    // Folder and version are both part of the file name, so several packages built in one test do
    // not overwrite each other. If the archive cannot be written the result is empty, which a
    // caller can check before serving it.
    const QString path = KVTest::homeFolder() + "/package-" + topFolder + version + ".zip";
    const QByteArray manifest = json(QJsonObject{{"Version", version}, {"Name", topFolder}});
    // Padded so the package is large enough to come in four parts.
    if (!RawArchive::write(path, {{topFolder + "/manifest.json", manifest, 0100644},
                                  {topFolder + "/padding.bin", QByteArray(4096, 'p'), 0100644}}))
        return {};
    return KVTest::readFile(path);
}

// The path is only put together here; the folder need not exist.
QString pluginFolder(const QString &name)
{
    return Utilities::getKeyvanePluginsPath() + "/" + name;
}

// Reads the version from the manifest on disk, so it shows what is really installed and not what a
// signal announced. A manifest without a "Version" text gives an empty string.
QString installedVersionOf(const QString &folder)
{
    return Utilities::getManifestJsonData(folder).value("Version").toString();
}

// Fakes an installed plugin with nothing but a manifest holding its version, which is enough for
// the version checks and for seeing whether a later install replaced it.
bool installPluginCopy(const QString &folderName, const QString &version)
{
    return KVTest::writeFile(pluginFolder(folderName) + "/manifest.json", json(QJsonObject{{"Version", version}}));
}

// Counts exact matches of method and path. Tests count HEAD requests to tell whether a download
// was begun at all, and GET requests to tell how many parts or replies were fetched.
int countRequests(const HttpPeer &peer, const QByteArray &method, const QString &path)
{
    int count = 0;
    for (const HttpPeer::Request &request : peer.requests()) {
        if (request.method == method && request.path == path.toUtf8())
            ++count;
    }
    return count;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it. A slot
// whose name ends in _data fills the table for the slot of the same name, which then runs once per
// row, again with init() and cleanup() around each run.
class TestKVUser : public QObject
{
    Q_OBJECT

    HttpPeer *peer = nullptr;

    // Builds a token in the encrypted form a web page sends. ECB mode uses no random start value,
    // so the same plain text gives the same cipher text each time; tests rely on that when they
    // compare a stored token with a freshly made one.
    QString pageToken(const QString &plain) const { return QtAESHandler::encryptECB(plain, Utilities::getDataKey()); }

    // Switches the online state by changing the host that is probed. Tests go offline while they
    // set up a user, so that the set-up sends no requests that would upset later counts. A failed
    // QVERIFY in here records the failure but returns only from this helper, not from the calling
    // test.
    void setOnline(bool online)
    {
        QVERIFY(SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", online ? "127.0.0.1" : ""));
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run; init() empties the collected lines between tests.
        qInstallMessageHandler(captureLog);
    }

    // Brings the shared state back to a signed-out, online user on a fixed device with no plugins,
    // icons, downloads or notifications. A new peer per test means its request list starts empty.
    void init()
    {
        peer = new HttpPeer(this);
        // Points the account service at this test's peer, so that requests to the service are
        // recorded there.
        QVERIFY(SettingsFile::setValue("KeyvaneServices/AccountServiceUrl", peer->url(QString())));
        setOnline(true);
        QVERIFY(Utilities::saveCurrentDevice("Jm46"));
        PlatformSimulation::instance()->reset();
        Utilities::saveUserToken(QString());
        Utilities::saveLocalUserInfo("{}");
        Utilities::deleteFileOrFolder(Utilities::getKeyvanePluginsPath());
        Utilities::deleteFileOrFolder(Utilities::getKeyvaneIconsPath());
        Utilities::deleteFileOrFolder(KVUser::downloadFolder());
        QFile::remove(KVUser::notificationFilePath());
        // Clearing comes last, so messages logged by the resets above do not show up in a test
        // that searches the log.
        QMutexLocker lock(&logMutex);
        logLines.clear();
    }

    // Runs even when a check failed and the test returned early, so what must not leak into the
    // next test is undone here and not at the end of a test.
    void cleanup()
    {
        // The peer has the test object as parent, which lives for the whole run. Without this
        // delete the peers of finished tests would pile up until the end.
        delete peer;
        peer = nullptr;
        // Drops the cap that endlessProductDownloadStopsAtTheCap sets, which would otherwise stop
        // larger downloads in later tests.
        KVDownloadLimits::setMaximumFileSize(0);
    }

    // ---- Client identifiers -----------------------------------------------------

    void identifiersAreWrittenOnceAndTheVersionEveryStart()
    {
        setOnline(false);
        // Emptied and synced first, because identifiers stored by an earlier run would be kept and
        // the creation would go untested.
        QSettings coefficients(QSettings::NativeFormat, QSettings::UserScope, "Brightwell", "ClientCoefficients");
        coefficients.clear();
        coefficients.sync();
        QSettings software(QSettings::NativeFormat, QSettings::UserScope, "Brightwell",
                           KVCoreConfiguration::getSoftwareName());
        {
            KVUser first;
            first.initUser();
        }
        // The user object writes through its own QSettings object; sync() brings this one up to
        // date before it is read.
        coefficients.sync();
        // Five groups of 8, 4, 4, 4 and 12 characters, capital letters and digits only.
        const QRegularExpression identifier("^[A-Z0-9]{8}-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{12}$");
        const QString kvw = coefficients.value("KVW").toString();
        const QString system = coefficients.value("system_coefficient").toString();
        const QString stamp = coefficients.value("KVW_timestamp").toString();
        QVERIFY2(identifier.match(kvw).hasMatch(), qPrintable(kvw));
        QVERIFY2(identifier.match(system).hasMatch(), qPrintable(system));
        QVERIFY(kvw != system);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$").match(stamp).hasMatch(),
                 qPrintable(stamp));
        software.sync();
        QCOMPARE(software.value("last_started_software_version").toString(), QString(KEYVANE_SOFTWARE_VERSION));

        // Plants an outdated version. Without it the last check would pass even if the second
        // start wrote nothing, since the first start had already stored the right value.
        software.setValue("last_started_software_version", "0.0.1");
        software.sync();
        {
            KVUser second;
            second.initUser();
        }
        coefficients.sync();
        software.sync();
        QCOMPARE(coefficients.value("KVW").toString(), kvw);
        QCOMPARE(coefficients.value("system_coefficient").toString(), system);
        QCOMPARE(coefficients.value("KVW_timestamp").toString(), stamp);
        QCOMPARE(software.value("last_started_software_version").toString(), QString(KEYVANE_SOFTWARE_VERSION));
        // Offline nothing goes to the service.
        QVERIFY(peer->requests().isEmpty());
    }

    // ---- Sign-in ---------------------------------------------------------------------

    void pageTokenSignsInAndLogoutSignsOut()
    {
        const QString plain = QStringLiteral("plain-token-8c1d");
        const QString cipher = pageToken(plain);
        const QString nick = QStringLiteral("nick-7f3e");
        peer->setBody("/interface/user/info", okReply({{"nickName", nick}}));
        peer->setBody("/interface/client/order/product", okReply({}));

        KVWebsocketServer *server = KVWebsocketServer::instance();
        // Port 0 lets the system pick a free port, which is read back with serverPort(). The URL
        // given here is the same one the page's origin is made from below.
        QVERIFY(server->start(0, QUrl(peer->url(QString()))));
        setOnline(false); // the start-up requests are not part of this
        KVUser user;
        KVUserButton button(&user);
        setOnline(true);
        connect(server, &KVWebsocketServer::sigGetUserToken, &button, &KVUserButton::setToken);
        // Created after the user object and the button, so only state changes from here on are
        // counted.
        QSignalSpy states(&user, &KVUser::sigUpdateLoginState);
        QStringList printed;
        // Log lines sent by signal do not pass through Qt's message handler, so they are gathered
        // apart and joined with the captured log at the end.
        connect(&user, &KVUser::sigPrintLog, this, [&printed](QString line) { printed << line; });

        QWebSocket page(KVWebsocketServer::originOf(QUrl(peer->url(QString()))));
        QSignalSpy connected(&page, &QWebSocket::connected);
        page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server->serverPort())));
        QTRY_COMPARE(connected.size(), 1);
        page.sendTextMessage(QStringLiteral("{\"token\":\"%1\"}").arg(cipher));

        QTRY_COMPARE(states.size(), 1);
        QCOMPARE(states.first().at(0).toBool(), true);
        QCOMPARE(states.first().at(1).toJsonObject().value("nickName").toString(), nick);
        QTRY_COMPARE(countRequests(*peer, "POST", "/interface/client/order/product"), 1);
        const QList<HttpPeer::Request> infos = peer->requests("GET");
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.first().path, QByteArray("/interface/user/info"));
        // The page sent the cipher text, yet both headers carry the plain token: it is decrypted
        // on its way to the request. What is stored, as checked below, stays encrypted.
        QCOMPARE(infos.first().header("Authorization").value(0), plain.toUtf8());
        QCOMPARE(infos.first().header("satoken").value(0), plain.toUtf8());

        QVERIFY(user.isLogin());
        QVERIFY(user.getMarketplaceWebSocket());
        QCOMPARE(Utilities::getUserToken(), cipher);
        // The stored record is the reply's "data" object alone, without the envelope, in compact
        // form.
        QCOMPARE(Utilities::getLocalUserInfo(), QString("{\"nickName\":\"%1\"}").arg(nick));
        QStringList rows;
        for (QAction *action : button.getMenu()->actions())
            rows << action->text();
        // Menu entries without a text show up as empty strings, so this checks the order and
        // number of all entries. Signed in, the texts offer viewing the account and signing out;
        // signed out, creating an account and signing in.
        QCOMPARE(rows, (QStringList{QString(), "查看账户", QString(), "退出登录"}));

        // logout() emits within the call, so the second state change is expected at once, without
        // waiting.
        user.logout();
        QCOMPARE(states.size(), 2);
        QVERIFY(!user.isLogin());
        QCOMPARE(Utilities::getUserToken(), QString());
        QCOMPARE(Utilities::getLocalUserInfo(), QString("{}"));
        rows.clear();
        for (QAction *action : button.getMenu()->actions())
            rows << action->text();
        QCOMPARE(rows, (QStringList{QString(), "创建账户", "登录"}));

        // Looks for the plain token, the encrypted token and the nickname, since each of them
        // identifies the account or gives access to it.
        for (const QString &line : capturedLog() + printed) {
            QVERIFY2(!line.contains(plain) && !line.contains(cipher), qPrintable(line));
            QVERIFY2(!line.contains(nick), qPrintable(line));
        }
        // Gives up the shared server instance, so that it does not go on listening during later
        // tests.
        KVWebsocketServer::release();
    }

    // A failed "/user/info" (an error code, an HTTP error, a time-out, a
    // reply that is not JSON) clears the sign-in of this run only: nothing
    // is emitted, the button keeps what it shows and the stored token and
    // record stay for the next start.
    void failedUserInfoKeepsTheStoredSignIn_data()
    {
        // The status is that of HTTP, while an error code can also sit inside a body sent with
        // status 200. A stalled row gets no reply, so its status and body play no part. The last
        // column says whether the button shows a signed-in user beforehand.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("code 401, signed in") << 200 << QByteArray("{\"code\":401}") << false << true;
        QTest::newRow("code 401, signed out") << 200 << QByteArray("{\"code\":401}") << false << false;
        QTest::newRow("not JSON, signed in") << 200 << QByteArray("<html>") << false << true;
        QTest::newRow("HTTP 500, signed in") << 500 << QByteArray() << false << true;
        QTest::newRow("time-out, signed in") << 200 << QByteArray() << true << true;
    }

    void failedUserInfoKeepsTheStoredSignIn()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(bool, signedIn);
        // Lets the time-out row pass by moving the clock forward, without really waiting for it.
        KVTest::ManualClock clock;
        peer->setBody("/interface/user/info", body);
        peer->setStatus("/interface/user/info", status);
        // The sign-in also asks for the ordered products. An error code there keeps an update
        // check from starting downloads in this test.
        peer->setBody("/interface/client/order/product", "{\"code\":500}");
        if (stall)
            peer->stallMethod = "GET";
        const QString cipher = pageToken("t");
        // The stored sign-in of an earlier start, which has to survive the failure unchanged.
        Utilities::saveUserToken(cipher);
        QDir().mkpath(Utilities::getAppDataLocation() + "/space");
        Utilities::saveLocalUserInfo("{\"nickName\":\"a\"}");

        setOnline(false);
        KVUser user;
        KVUserButton button(&user);
        setOnline(true);
        if (signedIn)
            button.updateLoginState(true, {{"nickName", "a"}});
        // A picture of the menu before the request. The same texts must be there afterwards,
        // whichever state the row began in.
        QStringList rows;
        for (QAction *action : button.getMenu()->actions())
            rows << action->text();
        // Attached only now, so the state change made through the button above is not counted.
        QSignalSpy states(&user, &KVUser::sigUpdateLoginState);
        user.loginWidthToken(cipher);
        if (stall) {
            // The clock may move only once the request has reached the peer; otherwise the step
            // could be spent before there is a reply to time out.
            QTRY_VERIFY(!peer->requests("GET").isEmpty());
            clock.advance(KVReplyTimeout::defaultTimeoutMs);
        }
        QTRY_COMPARE(user.pendingRequestCount(), 0);
        // The sign-in of this run is gone, while the token and record on disk, compared next, are
        // as they were.
        QVERIFY(!user.isLogin());
        QVERIFY(user.getInfo().isEmpty());
        QCOMPARE(states.size(), 0);
        QCOMPARE(Utilities::getUserToken(), cipher);
        QCOMPARE(Utilities::getLocalUserInfo(), QString("{\"nickName\":\"a\"}"));
        QStringList after;
        for (QAction *action : button.getMenu()->actions())
            after << action->text();
        QCOMPARE(after, rows);
    }

    // The counterpart of the test above: a product request that fails must not touch the sign-in,
    // unlike a failed request for the account record.
    void productRequestFailureKeepsTheSignIn()
    {
        peer->setBody("/interface/user/productInfo/get/9", "{\"code\":404}");
        KVUser user;
        // Signs in directly with a ready record, so no account request is needed. The signal spy
        // is attached afterwards and must stay empty.
        user.updateLoginState(true, {{"nickName", "a"}});
        QSignalSpy states(&user, &KVUser::sigUpdateLoginState);
        user.onGetIconPack(QStringLiteral("link-token"), "9");
        QTRY_COMPARE(user.pendingRequestCount(), 0);
        QVERIFY(user.isLogin());
        QCOMPARE(states.size(), 0);
    }

    // The socket is remembered even when the token is empty, but no request may be started or left
    // pending.
    void setTokenWithEmptyTokenSendsNothing()
    {
        KVUser user;
        QWebSocket socket;
        user.setToken(&socket, QString());
        QCOMPARE(user.getMarketplaceWebSocket().data(), &socket);
        QCOMPARE(user.pendingRequestCount(), 0);
        QVERIFY(peer->requests().isEmpty());
    }

    // Each row pairs a language name of the application with the short form expected in the page
    // address: "zh_CN" becomes "zh", "en" stays as it is.
    void userPageCarriesLanguageAndEncodedToken_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh_CN") << "zh_CN" << "zh";
        QTest::newRow("en") << "en" << "en";
    }

    void userPageCarriesLanguageAndEncodedToken()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        bool found = false;
        // Languages are saved by index, and which index means which language depends on the brand.
        // The loop therefore tries 0 to 11, saving each, and stops with the wanted one in effect;
        // if none fits, the test is skipped.
        for (int index = 0; index < 12 && !found; ++index) {
            QVERIFY(Utilities::saveLanguage(index));
            found = Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID()) == language;
        }
        if (!found)
            QSKIP("The brand offers no such language");
        // Records the addresses that would be opened, so no browser starts.
        KVTest::recordDesktopOpens();
        setOnline(false);
        KVUser user;
        // A token with the three characters that matter in a query: "+" must become %2B, "/" %2F
        // and "=" %3D. A bare "+" is commonly read as a space, which would spoil the token.
        user.setToken(nullptr, QStringLiteral("a+b/c="));
        user.viewUserInfo();
        QTRY_COMPARE(KVTest::desktopOpens().size(), 1);
        const QString opened = KVTest::desktopOpens().first().toString(QUrl::FullyEncoded);
        // arg() fills only the lowest-numbered marker. That is %1 here, so %2B, %2F and %3D in the
        // expected text are left as they stand.
        QVERIFY2(opened.endsWith(QStringLiteral("/login?lang=%1&page=userInfo&token=a%2Bb%2Fc%3D").arg(expected)),
                 qPrintable(opened));
    }

    // ---- Notifications file -------------------------------------------------------------

    void notificationsAreNewestFirstAndKeepOtherKeys()
    {
        QVERIFY(KVTest::writeFile(KVUser::notificationFilePath(), "{\"x\": 5, \"notifications\": []}"));
        KVUser user;
        QSignalSpy marks(&user, &KVUser::sigUpdateNotificationButtonState);
        QSignalSpy entries(&user, &KVUser::sigLoadingMessageNotification);
        user.saveLocalNotification("first", "m1", "information", -1, "t1", "plugin");
        user.saveLocalNotification("second", "m2", "success", 7, "t2", "iconpack");

        const QJsonObject file = KVTest::readJsonObject(KVUser::notificationFilePath());
        QCOMPARE(file.value("x").toInt(), 5);
        const QJsonArray list = file.value("notifications").toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).toObject().value("data").toString(), QString("second"));
        // Compares the whole object, so an extra or missing key fails as well. It also shows that
        // a timestamp of -1 is stored as given.
        QCOMPARE(list.at(1).toObject(), (QJsonObject{{"data", "first"}, {"message", "m1"}, {"status", "information"},
                                                     {"timestamp", -1}, {"title", "t1"}, {"type", "plugin"}}));
        QCOMPARE(marks.size(), 2);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.last().at(0).toJsonObject().value("title").toString(), QString("t2"));
        // A line break followed by exactly four spaces and a quote shows that the file is written
        // indented, not compact.
        QVERIFY(KVTest::readFile(KVUser::notificationFilePath()).contains("\n    \""));
    }

    void notificationSignalsComeEvenWhenTheFileCannotBeWritten()
    {
        // A folder in the file's place.
        QVERIFY(QDir().mkpath(KVUser::notificationFilePath()));
        // The file cannot be opened for writing with a folder at its path, yet the user must still
        // see the notification, so both signals are expected.
        KVUser user;
        QSignalSpy marks(&user, &KVUser::sigUpdateNotificationButtonState);
        QSignalSpy entries(&user, &KVUser::sigLoadingMessageNotification);
        user.saveLocalNotification("d", "m", "information", 1, "t", "plugin");
        QCOMPARE(marks.size(), 1);
        QCOMPARE(entries.size(), 1);
        QVERIFY(QFileInfo(KVUser::notificationFilePath()).isDir());
        // init() clears the notifications with QFile::remove(), which does not delete a folder;
        // left here, it would block the file in later tests.
        QDir(KVUser::notificationFilePath()).removeRecursively();
    }

    // ---- Downloads and installs ------------------------------------------------------

    // A package whose folder ends ".kvPlugin" replaces the running copy and
    // is announced like a store package, so it runs at once.
    void importedPluginPackageIsAnnounced()
    {
        QVERIFY(installPluginCopy("c.kvPlugin", "1.0.0"));
        // The address ends in ".zip", but the installed folder takes its name from the top folder
        // inside the package, which is the address name without that suffix.
        peer->setBody("/files/c.kvPlugin.zip", packageBytes("c.kvPlugin", "2.0.0"));
        KVUser user;
        QStringList stopped;
        // The stopper is how a running plugin is halted before its folder is replaced. Here it
        // only notes the folder name, and must be called exactly once.
        user.setPluginStopper([&stopped](const QString &folder, const QString &) { stopped << folder; });
        QSignalSpy loads(&user, &KVUser::sigLoadPlugin);

        // With the last argument false the finished install is announced by sigLoadPlugin;
        // productDownloadInstallsAndAnnounces passes true and gets sigUpdatePlugin instead.
        user.startDownload("getQuavenPlugin", "c1", "Plugin C", peer->url("/files/c.kvPlugin.zip"), false);

        QTRY_COMPARE(loads.size(), 1);
        QCOMPARE(loads.first().at(0).toString(), QString("c.kvPlugin"));
        QCOMPARE(loads.first().at(1).toString(), QDir::toNativeSeparators(Utilities::getKeyvanePluginsPath()));
        QCOMPARE(installedVersionOf(pluginFolder("c.kvPlugin")), QString("2.0.0"));
        QCOMPARE(stopped, QStringList{"c.kvPlugin"});
    }

    // Covers a whole update: the transfer in parts, stopping and replacing the old copy, the
    // announcement, the clean-up of temporary files and the two notifications.
    void productDownloadInstallsAndAnnounces()
    {
        QVERIFY(installPluginCopy("b.quavenPlugin", "1.0.0"));
        const QByteArray package = packageBytes("b.quavenPlugin", "2.0.0");
        QVERIFY(!package.isEmpty());
        peer->setBody("/files/b.quavenPlugin", package);
        KVUser user;
        QStringList stopped;
        user.setPluginStopper([&stopped](const QString &folder, const QString &) { stopped << folder; });
        QSignalSpy rows(&user, &KVUser::sigCreateDownloadItem);
        QSignalSpy finished(&user, &KVUser::sigDownloadFinished);
        QSignalSpy loads(&user, &KVUser::sigLoadPlugin);
        QSignalSpy updates(&user, &KVUser::sigUpdatePlugin);

        user.startDownload("getQuavenPlugin", "p1", "Plugin B", peer->url("/files/b.quavenPlugin"), true);

        // startDownload() returns only once the transfer has ended, so the row, the finish signal
        // and the requests are checked without waiting. The install comes later, which is why its
        // signal is awaited below.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), QString("p1"));
        // The file is fetched in four parts, each its own GET with a Range header.
        QCOMPARE(countRequests(*peer, "GET", "/files/b.quavenPlugin"), 4);
        for (const HttpPeer::Request &request : peer->requests("GET"))
            QVERIFY(request.hasHeader("Range"));
        QTRY_COMPARE(updates.size(), 1);
        QCOMPARE(loads.size(), 0);
        QCOMPARE(updates.first().at(0).toString(), QString("b.quavenPlugin"));
        QCOMPARE(updates.first().at(1).toString(), QDir::toNativeSeparators(Utilities::getKeyvanePluginsPath()));
        QCOMPARE(installedVersionOf(pluginFolder("b.quavenPlugin")), QString("2.0.0"));
        QCOMPARE(stopped, QStringList{"b.quavenPlugin"});
        // No package or staging folder is left behind.
        QCOMPARE(QDir(Utilities::getKeyvanePluginsPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"b.quavenPlugin"});
        // The downloaded package must be gone from the downloads folder too once it is installed.
        QVERIFY(QDir(KVUser::downloadFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        const QJsonArray notes = KVTest::readJsonObject(KVUser::notificationFilePath()).value("notifications").toArray();
        // Newest first: the success entry written last is at 0, the information entry from before
        // it at 1.
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.at(0).toObject().value("status").toString(), QString("success"));
        QCOMPARE(notes.at(0).toObject().value("type").toString(), QString("plugin"));
        QCOMPARE(notes.at(1).toObject().value("status").toString(), QString("information"));
    }

    // One bad entry refuses the whole package. The archive also holds a valid manifest with
    // version 9, so a partial install would show up as a changed version.
    void unsafePackageKeepsThePreviousCopy()
    {
        QVERIFY(installPluginCopy("b.quavenPlugin", "1.0.0"));
        const QString archive = KVTest::homeFolder() + "/evil.zip";
        QVERIFY(RawArchive::write(archive, {{"b.quavenPlugin/manifest.json", "{\"Version\":\"9\"}", 0100644},
                                            {"../escaped.txt", "x", 0100644}}));
        peer->setBody("/files/b.quavenPlugin", KVTest::readFile(archive));
        KVUser user;
        QSignalSpy printed(&user, &KVUser::sigPrintLog);
        QSignalSpy loads(&user, &KVUser::sigUpdatePlugin);
        user.startDownload("getQuavenPlugin", "p1", "Plugin B", peer->url("/files/b.quavenPlugin"), true);
        // A refused package emits no install signal to wait for, so the log line marks the moment
        // when the outcome can be checked.
        QTRY_VERIFY(capturedLog().filter("Package not installed").size() == 1);
        QCOMPARE(loads.size(), 0);
        QCOMPARE(installedVersionOf(pluginFolder("b.quavenPlugin")), QString("1.0.0"));
        // The entry "../escaped.txt" could land beside the plugins folder or beside the downloads
        // folder, depending on where unpacking happens, so both places are looked at.
        QVERIFY(!QFileInfo::exists(Utilities::getKeyvanePluginsPath() + "/../escaped.txt"));
        QVERIFY(!QFileInfo::exists(KVUser::downloadFolder() + "/../escaped.txt"));
        QCOMPARE(QDir(Utilities::getKeyvanePluginsPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"b.quavenPlugin"});
    }

    void unsafeAddressNameIsRefused_data()
    {
        // The name is judged after decoding: %2E%2E is ".." and %5C is a backslash, so the last
        // row reads "a\..\b.quavenPlugin". An address ending in a slash yields no name at all.
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/files/..";
        QTest::newRow("encoded dot dot") << "/files/%2E%2E";
        QTest::newRow("dot") << "/files/.";
        QTest::newRow("no name") << "/files/";
        QTest::newRow("backslash") << "/files/a%5C..%5Cb.quavenPlugin";
    }

    void unsafeAddressNameIsRefused()
    {
        QFETCH(QString, path);
        KVUser user;
        QSignalSpy rows(&user, &KVUser::sigCreateDownloadItem);
        // The refusal comes before anything else happens: no row, no entry for the product and not
        // even a HEAD request.
        user.startDownload("getQuavenPlugin", "p1", "X", peer->url(path), false);
        QCOMPARE(rows.size(), 0);
        QVERIFY(!user.isDownloading("p1"));
        QVERIFY(peer->requests().isEmpty());
        QVERIFY(!capturedLog().filter("Download refused").isEmpty());
    }

    void sameProductTwiceRunsOneDownload()
    {
        peer->setBody("/files/c.quavenICON", packageBytes("c.quavenICON", "1.0.0"));
        KVUser user;
        QSignalSpy rows(&user, &KVUser::sigCreateDownloadItem);
        // Starts the same product again from inside the first start's own signal, when the first
        // is certainly still under way. The second call must return without a signal of its own,
        // or this handler would call itself again and again.
        connect(&user, &KVUser::sigCreateDownloadItem, this, [&user, this] {
            user.startDownload("getQuavenIcon", "i1", "Icons", peer->url("/files/c.quavenICON"), false);
        });
        QSignalSpy loads(&user, &KVUser::sigLoadIconPack);
        user.startDownload("getQuavenIcon", "i1", "Icons", peer->url("/files/c.quavenICON"), false);
        QCOMPARE(rows.size(), 1);
        // A download opens with one HEAD request, so one HEAD means one download.
        QCOMPARE(countRequests(*peer, "HEAD", "/files/c.quavenICON"), 1);
        QTRY_COMPARE(loads.size(), 1);
        QCOMPARE(loads.first().at(0).toString(), QString("c.quavenICON"));
    }

    // The plugin and the icon pack share the name "c" before the suffix. The pack must go to the
    // icons folder and leave the plugin's manifest as it was.
    void iconPackInstallLeavesPluginsOfTheSameNameAlone()
    {
        QVERIFY(installPluginCopy("c.quavenPlugin", "1.0.0"));
        peer->setBody("/files/c.quavenICON", packageBytes("c.quavenICON", "1.0.0"));
        KVUser user;
        QSignalSpy loads(&user, &KVUser::sigLoadIconPack);
        user.startDownload("getQuavenIcon", "i1", "Icons", peer->url("/files/c.quavenICON"), false);
        QTRY_COMPARE(loads.size(), 1);
        QCOMPARE(loads.first().at(1).toString(), QDir::toNativeSeparators(Utilities::getKeyvaneIconsPath()));
        QVERIFY(QFileInfo::exists(Utilities::getKeyvaneIconsPath() + "/c.quavenICON/manifest.json"));
        QCOMPARE(installedVersionOf(pluginFolder("c.quavenPlugin")), QString("1.0.0"));
    }

    void cancelRemovesTheRowAndTheFiles()
    {
        KVTest::ManualClock clock;
        // Without range support the file comes in one GET, and stalling that GET keeps the
        // transfer open for the cancel.
        peer->acceptRanges.clear();
        peer->stallMethod = "GET";
        peer->setBody("/files/d.quavenPlugin", QByteArray(2048, 'd'));
        KVUser user;
        KVDownloadProgressWidget panel;
        // These two connections form the loop under test: the user object asks the panel for a
        // row, and the row's cancel button leads back to onCancelDownload().
        connect(&user, &KVUser::sigCreateDownloadItem, &panel, &KVDownloadProgressWidget::addDownloadItem);
        connect(&panel, &KVDownloadProgressWidget::sigCancelDownload, &user, &KVUser::onCancelDownload);
        // The user cancels once the transfer hangs.
        connect(peer, &HttpPeer::requestReceived, this, [&panel](const HttpPeer::Request &request) {
            // The HEAD request comes through here first and is let pass. The click is queued so
            // that it runs after the peer has finished handling the request, from the event loop
            // that turns while startDownload() is waiting.
            if (request.method == "GET")
                QMetaObject::invokeMethod(
                    &panel, [&panel] { panel.downloadItem("d1")->getCancelButton()->click(); }, Qt::QueuedConnection);
        });
        user.startDownload("getQuavenPlugin", "d1", "D", peer->url("/files/d.quavenPlugin"), false);
        // startDownload() came back because of the cancel, so the entry and the row are already
        // gone here.
        QVERIFY(!user.isDownloading("d1"));
        QCOMPARE(panel.downloadItemCount(), 0);
        QVERIFY(panel.isEmptyTextShown());
        // A file left where the download was going is removed after the delay.
        const QString target = KVUser::downloadFolder() + "/d.quavenPlugin";
        QVERIFY(KVTest::writeFile(target, "partial"));
        // The removal is due 100 ms after the cancel: at 99 the file is still there, one more
        // millisecond removes it.
        clock.advance(99);
        QVERIFY(QFileInfo::exists(target));
        clock.advance(1);
        QVERIFY(!QFileInfo::exists(target));
    }

    // A product whose body has no end stops at the download cap: the file
    // never grows past it, nothing is left in the downloads folder or
    // installed, and the row waits for the user's cancel.
    void endlessProductDownloadStopsAtTheCap()
    {
        // 2 << 20 is 2,097,152 bytes. The peer offers up to 48 << 20, or 50,331,648, so the cap is
        // reached long before the body ends.
        const qint64 cap = 2 << 20;
        KVDownloadLimits::setMaximumFileSize(cap);
        peer->setEndlessBody("/files/e.quavenPlugin", 48 << 20);
        KVUser user;
        QSignalSpy rows(&user, &KVUser::sigCreateDownloadItem);
        QSignalSpy finished(&user, &KVUser::sigDownloadFinished);
        qint64 largest = 0;
        // Measures the folder each time the peer has streamed something, which catches a file that
        // outgrows the cap for a moment and is deleted afterwards.
        connect(peer, &HttpPeer::streamed, this,
                [&] { largest = qMax(largest, KVTest::bytesIn(KVUser::downloadFolder())); });

        user.startDownload("getQuavenPlugin", "e1", "E", peer->url("/files/e.quavenPlugin"), false);

        QCOMPARE(rows.size(), 1);
        QCOMPARE(finished.size(), 0);
        // Guards the next check: if the measuring had never seen the file, a largest size of 0
        // would pass it without proving anything.
        QVERIFY(largest > 0);
        QVERIFY2(largest <= cap, qPrintable(QString("the file grew to %1 bytes").arg(largest)));
        // The peer did not get to send everything, so the transfer was really broken off and not
        // merely left unwritten.
        QVERIFY(peer->streamedBytes() < 48 << 20);
        QVERIFY(!capturedLog().filter(QString("refused: The download passed the %1 bytes a file may take").arg(cap)).isEmpty());
        QVERIFY(QDir(KVUser::downloadFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(KVTest::bytesIn(KVUser::downloadFolder()), qint64(0));
        QVERIFY(!QFileInfo::exists(pluginFolder("e.quavenPlugin")));
        // A stopped download still counts as running until the user cancels its row.
        QVERIFY(user.isDownloading("e1"));
    }

    // A cancel removes the download's own file only, whatever path it names.
    void cancelNamesOnlyItsOwnFile()
    {
        KVTest::ManualClock clock;
        KVUser user;
        // The peer has no body for this address, so the transfer fails at once and leaves a row
        // that can be cancelled.
        user.startDownload("getQuavenPlugin", "e1", "E", peer->url("/files/missing.quavenPlugin"), false);
        QVERIFY(user.isDownloading("e1")); // a failed transfer keeps its row until cancelled
        const QString precious = KVTest::homeFolder() + "/precious.txt";
        QVERIFY(KVTest::writeFile(precious, "keep"));
        // The id is right but the path belongs to another file. After the 100 ms removal delay the
        // entry must be gone and that file still present.
        user.onCancelDownload("e1", precious);
        clock.advance(100);
        QVERIFY(!user.isDownloading("e1"));
        QVERIFY(QFileInfo::exists(precious));
    }

    // ---- Versions and update checks ----------------------------------------------------

    void versionComparison_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch up") << "1.2.3" << "1.2.4" << true;
        QTest::newRow("patch down") << "1.2.4" << "1.2.3" << false;
        QTest::newRow("equal") << "1.2.3" << "1.2.3" << false;
        QTest::newRow("shorter local") << "1.2" << "1.2.0.1" << true;
        QTest::newRow("longer local") << "1.2.0.1" << "1.2" << false;
        // The first differing part decides. 5 against 3 settles it in favour of the local version,
        // so the 1 against 9 behind it no longer counts.
        QTest::newRow("patch before build") << "1.2.5.1" << "1.2.3.9" << false;
        QTest::newRow("build up") << "1.2.3.4" << "1.2.3.5" << true;
        QTest::newRow("build down") << "1.2.3.5" << "1.2.3.4" << false;
        // Parts are compared as numbers: 10 is greater than 9, although "10" sorts before "9" as
        // text.
        QTest::newRow("numbers not text") << "1.10.0" << "1.9.9" << false;
        QTest::newRow("fifth part ignored") << "1.0.0.0.9" << "1.0.0.0.1" << false;
        // With either side empty there is nothing to compare, and the answer is that no newer
        // version exists.
        QTest::newRow("empty local") << "" << "1.0" << false;
        QTest::newRow("empty remote") << "1.0" << "" << false;
        // "x" is read as 0, so 1.0.0 is compared with 1.0.1 and the remote one is newer.
        QTest::newRow("non-numeric part is 0") << "1.x.0" << "1.0.1" << true;
        // 99999999999 does not fit into 32 bits and is read as 0, so the comparison is 1.0.0
        // against 1.1.0.
        QTest::newRow("overflowing part is 0") << "1.99999999999.0" << "1.1.0" << true;
        // 4294967296 is 2 to the power of 32. Unlike the second part in the row above, the fourth
        // is read with 64 bits, so these two large numbers stay distinct.
        QTest::newRow("64-bit build") << "1.0.0.4294967296" << "1.0.0.4294967297" << true;
    }

    void versionComparison()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        QCOMPARE(haveNewVersion(local, remote), newer);
    }

    // After a sign-in the ordered products are compared with the installed copies. Only a product
    // that is installed in an older version may be downloaded.
    void updateCheckDownloadsOnlyNewerProducts()
    {
        // Installed folders are named by the address's name less its suffix.
        QVERIFY(installPluginCopy("old.quavenPlugin", "1.0.0"));
        QVERIFY(installPluginCopy("same.quavenPlugin", "2.0.0"));
        peer->setBody("/files/old.quavenPlugin.zip", packageBytes("old.quavenPlugin", "2.0.0"));
        peer->setBody("/files/same.quavenPlugin.zip", packageBytes("same.quavenPlugin", "2.0.0"));
        peer->setBody("/files/absent.quavenPlugin.zip", packageBytes("absent.quavenPlugin", "2.0.0"));
        auto product = [this](const QString &id, const QString &base) {
            return QJsonObject{{"id", id}, {"name", id}, {"version", "2.0.0"},
                               {"download", peer->url("/files/" + base + ".zip")}};
        };
        // One entry for each case: installed and older, installed and equal, not installed, an
        // empty id with a downloadable address, and a value that is no object. Only the first may
        // lead to a download, and the bad ones must not stop the list from being read.
        const QJsonArray plugins{product("old", "old.quavenPlugin"), product("same", "same.quavenPlugin"),
                                 product("absent", "absent.quavenPlugin"), product("", "old.quavenPlugin"),
                                 QJsonValue(3)};
        // The account request fails here, yet the update check still runs; the two do not depend
        // on each other.
        peer->setBody("/interface/user/info", "{\"code\":401}");
        peer->setBody("/interface/client/order/product",
                      okReply({{"Keyvane Plugins", plugins}, {"Keyvane Icons", QJsonArray()}}));
        KVUser user;
        QSignalSpy updates(&user, &KVUser::sigUpdatePlugin);
        user.loginWidthToken(pageToken("t"));
        QTRY_COMPARE(updates.size(), 1);
        QCOMPARE(updates.first().at(0).toString(), QString("old.quavenPlugin"));
        QCOMPARE(installedVersionOf(pluginFolder("old.quavenPlugin")), QString("2.0.0"));
        // No HEAD request means the product was dropped by the comparison, before any transfer
        // began.
        QCOMPARE(countRequests(*peer, "HEAD", "/files/same.quavenPlugin.zip"), 0);
        QCOMPARE(countRequests(*peer, "HEAD", "/files/absent.quavenPlugin.zip"), 0);
        // The entry with the empty id names the same address, so a second HEAD would show that it
        // had not been skipped.
        QCOMPARE(countRequests(*peer, "HEAD", "/files/old.quavenPlugin.zip"), 1);
    }

    // ---- Product links ---------------------------------------------------------------------

    void productLinkAsksFirst_data()
    {
        // Each row gives the connected device, the user's answer, how many questions are expected
        // and whether a download follows. For the unsupported model no question is asked, so its
        // queued answer stays unused.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("confirmed") << "Jm46" << QMessageBox::Yes << 1 << true;
        QTest::newRow("declined") << "Jm46" << QMessageBox::No << 1 << false;
        QTest::newRow("unsupported model") << "Q275H" << QMessageBox::Yes << 0 << false;
    }

    void productLinkAsksFirst()
    {
        QFETCH(QString, device);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(int, questions);
        QFETCH(bool, downloads);
        QVERIFY(Utilities::saveCurrentDevice(device));
        const QString token = pageToken("t");
        peer->setBody("/files/x.quavenPlugin", packageBytes("x.quavenPlugin", "1.0.1"));
        peer->setBody("/interface/user/productInfo/get/42",
                      okReply({{"id", "42"}, {"name", "Product X"}, {"version", "1.0.1"}, {"productType", 6},
                               {"download", peer->url("/files/x.quavenPlugin")}}));
        KVUser user;
        // The sign-in is set up offline so that it sends no account request; the count of
        // "/user/info" below must then be 0 unless the link itself causes one.
        setOnline(false);
        user.setToken(nullptr, token);
        user.updateLoginState(true, {{"nickName", "a"}});
        setOnline(true);
        // Answers the question box in advance, since nobody is there to click.
        PlatformSimulation::instance()->queueMessageBoxAnswer(answer);
        QSignalSpy loads(&user, &KVUser::sigLoadPlugin);

        user.onGetPlugin(token, "42");
        QTRY_COMPARE(user.pendingRequestCount(), 0);
        QCOMPARE(countRequests(*peer, "GET", "/interface/user/productInfo/get/42"), 1);
        QCOMPARE(countRequests(*peer, "GET", "/interface/user/info"), 0);
        const QList<PlatformSimulation::MessageBoxCall> boxes = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(boxes.size(), questions);
        if (questions)
            QVERIFY(boxes.first().text.contains("Product X"));
        if (downloads) {
            QTRY_COMPARE(loads.size(), 1);
        } else {
            // Lets events already queued run once, so that a download wrongly put in the queue
            // would show in the count.
            QTest::qWait(0);
            QCOMPARE(countRequests(*peer, "HEAD", "/files/x.quavenPlugin"), 0);
        }
    }

    // A product link brings its own token. For a signed-in user it must neither start a sign-in
    // nor overwrite the stored token.
    void linkTokenNeverReplacesASignedInSession()
    {
        peer->setBody("/interface/user/productInfo/get/7", "{\"code\":404}");
        KVUser user;
        setOnline(false);
        user.setToken(nullptr, pageToken("mine"));
        user.updateLoginState(true, {{"nickName", "a"}});
        setOnline(true);
        user.onGetIconPack(pageToken("someone-else"), "7");
        QTRY_COMPARE(user.pendingRequestCount(), 0);
        QCOMPARE(countRequests(*peer, "GET", "/interface/user/info"), 0);
        QCOMPARE(Utilities::getUserToken(), pageToken("mine"));
    }

    void installedProductShowsANotice()
    {
        // The address name "x.quavenPlugin" without its suffix is "x", and the version equals the
        // one offered, so the product counts as installed. A notice appears in place of the
        // question, and nothing is asked.
        QVERIFY(installPluginCopy("x", "1.0.0"));
        peer->setBody("/interface/user/productInfo/get/42",
                      okReply({{"id", "42"}, {"name", "Product X"}, {"version", "1.0.0"}, {"productType", 6},
                               {"download", peer->url("/files/x.quavenPlugin")}}));
        KVUser user;
        user.updateLoginState(true, {});
        QSignalSpy notices(&user, &KVUser::sigCreateTmpNotification);
        user.onGetPlugin(pageToken("t"), "42");
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(3).toInt(), 1500);
        QVERIFY(PlatformSimulation::instance()->messageBoxes().isEmpty());
    }

    // A scene lists the plugins it needs in "frontPlugin" as ids separated by semicolons, here
    // "a;b". Their details are looked up in the plugin list of the same reply. "b" is already
    // installed at the offered version, so only "a" should be downloaded.
    void scenePrerequisitesStartOnTheGuiThread()
    {
        QVERIFY(installPluginCopy("b", "1.0.0"));
        peer->setBody("/files/a.quavenPlugin", packageBytes("a.quavenPlugin", "1.0.0"));
        const QJsonArray plugins{
            QJsonObject{{"id", "a"}, {"name", "A"}, {"version", "1.0.0"}, {"download", peer->url("/files/a.quavenPlugin")}},
            QJsonObject{{"id", "b"}, {"name", "B"}, {"version", "1.0.0"}, {"download", peer->url("/files/b.quavenPlugin")}}};
        peer->setBody("/interface/client/order/product",
                      okReply({{"id", "s1"}, {"name", "Scene"}, {"frontPlugin", "a;b"}, {"Keyvane Plugins", plugins},
                               {"download", peer->url("/files/s.keyvaneProfile")}}));
        KVUser user;
        user.updateLoginState(true, {});
        // Two answers, because two questions come in turn: the second one is about the
        // prerequisite plugins, as its text is checked to say.
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Yes);
        PlatformSimulation::instance()->queueMessageBoxAnswer(QMessageBox::Yes);
        QStringList started;
        bool offThread = false;
        connect(&user, &KVUser::sigCreateDownloadItem, this, [&](QString id) {
            started << id;
            offThread = offThread || QThread::currentThread() != qApp->thread();
        });
        QSignalSpy loads(&user, &KVUser::sigLoadPlugin);
        user.onGetScene(pageToken("t"), "s1");
        QTRY_COMPARE(loads.size(), 1);
        QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 2);
        QVERIFY(PlatformSimulation::instance()->messageBoxes().at(1).text.contains("前置插件"));
        // Neither the installed "b" nor the scene itself has started by the time "a" is installed.
        QCOMPARE(started, QStringList{"a"});
        QVERIFY(!offThread);
        QCOMPARE(loads.first().at(0).toString(), QString("a.quavenPlugin"));
        QCOMPARE(countRequests(*peer, "HEAD", "/files/b.quavenPlugin"), 0);
    }
    // ---- Account button ------------------------------------------------------------------

    void roundedCorners_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("cornerCut");
        // The radii are a tenth of the size in whole numbers: 20 and 12 for 200 x 120, but 9 / 10
        // is 0, so the small picture keeps its square corners.
        QTest::newRow("200 x 120") << QSize(200, 120) << true;
        QTest::newRow("9 x 9") << QSize(9, 9) << false;
    }

    void roundedCorners()
    {
        QFETCH(QSize, size);
        QFETCH(bool, cornerCut);
        QPixmap pixmap(size);
        pixmap.fill(Qt::red);
        KVUserButton::addRoundedCorners(pixmap, size.width() / 10, size.height() / 10);
        const QImage image = pixmap.toImage();
        QCOMPARE(image.size(), size);
        // A cut corner is fully transparent. Two opposite corners are checked, and the centre must
        // keep its colour in both rows.
        QCOMPARE(image.pixelColor(0, 0).alpha() == 0, cornerCut);
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1).alpha() == 0, cornerCut);
        QCOMPARE(image.pixelColor(size.width() / 2, size.height() / 2), QColor(Qt::red));
        // A null pixmap must be left null, not replaced by an empty picture.
        QPixmap null;
        KVUserButton::addRoundedCorners(null, 1, 1);
        QVERIFY(null.isNull());
    }

    void avatarIsDownloadedAndShownRounded()
    {
        QImage picture(200, 120, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        peer->setBody("/avatar.png", png);
        // Removes a picture cached by an earlier run, so the file found at the end can only come
        // from this download.
        QFile::remove(KVUserButton::avatarFilePath());

        // The button has no user object behind it here, and its menu and avatar must work all the
        // same.
        KVUserButton button{QPointer<KVUser>()};
        button.updateLoginState(true, {{"nickName", "Nick"}, {"avatar", peer->url("/avatar.png")}});
        QCOMPARE(button.pixmap().size(), QSize(53, 53)); // the placeholder first
        QCOMPARE(button.getMenu()->actions().size(), 4);
        // The picture arrives later and keeps its own size of 200 x 120. Rounding has made the
        // corner transparent while the centre stays green.
        QTRY_COMPARE(button.pixmap().size(), QSize(200, 120));
        const QImage shown = button.pixmap().toImage();
        QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(shown.pixelColor(100, 60), QColor(Qt::green));
        QVERIFY(QFileInfo::exists(KVUserButton::avatarFilePath()));
    }

    void menuOpensOnLeftReleaseOnly()
    {
        QList<QPoint> opened;
        QMenu *seen = nullptr;
        // Stands in for running the menu, which would otherwise block until someone chooses. It
        // notes the menu and position, and returning null means that nothing was chosen.
        KVKeyInteraction::setMenuRunner([&](QMenu *menu, const QPoint &position) -> QAction * {
            seen = menu;
            opened << position;
            return nullptr;
        });
        KVUserButton button{QPointer<KVUser>()};
        button.setFixedSize(32, 32);
        button.show();
        const QPointF inside(5, 5);
        QMouseEvent right(QEvent::MouseButtonRelease, inside, button.mapToGlobal(inside), Qt::RightButton,
                          Qt::NoButton, Qt::NoModifier);
        // sendEvent() delivers the event before it returns, so the result can be checked on the
        // next line.
        QApplication::sendEvent(&button, &right);
        QVERIFY(opened.isEmpty());
        QMouseEvent left(QEvent::MouseButtonRelease, inside, button.mapToGlobal(inside), Qt::LeftButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &left);
        // The runner refers to local variables of this test and must be removed before they go out
        // of scope.
        KVKeyInteraction::setMenuRunner({});
        QCOMPARE(opened.size(), 1);
        // The menu opens at the button's lower left corner, which for a height of 32 is the point
        // (0, 32) in the button's own coordinates.
        QCOMPARE(opened.first(), button.mapToGlobal(QPoint(0, 32)));
        QCOMPARE(seen, button.getMenu());
        // Measured in the menu's own font, so the check holds whatever font the platform supplies.
        QVERIFY(seen->minimumWidth() >= QFontMetrics(seen->font()).horizontalAdvance("创建账户") + 64);
    }

    void signingOutWhileHoveredShowsPictures()
    {
        setOnline(false);
        KVUser user;
        KVUserButton button(&user);
        // A state change given to the button is passed on to the user object, which isLogin()
        // confirms both here and after signing out.
        button.updateLoginState(true, {{"nickName", "n"}});
        QVERIFY(user.isLogin());
        button.updateLoginState(false, {});
        QVERIFY(!user.isLogin());
        QCOMPARE(button.pixmap().size(), QSize(96, 96));
        QEvent leave(QEvent::Leave);
        // Once the pointer has left, the plain signed-out picture must be showing, compared pixel
        // by pixel with the resource.
        QApplication::sendEvent(&button, &leave);
        QCOMPARE(button.pixmap().toImage(), QPixmap(":/images/UserHead.png").toImage());
    }
};

// The class uses Q_OBJECT inside a source file, so the generated .moc has to be included below for
// its meta-object code to be built.
KV_TEST_MAIN(TestKVUser)
#include "tst_kvuser.moc"
