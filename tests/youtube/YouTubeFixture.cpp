/*
 * Plays the sign-in and API services and the user's browser, so that a YouTube client can be
 * linked without leaving the machine. start() comes first: it opens the peer, picks a reply port
 * and writes both into the settings, then reset() puts the standing answers in place. A sign-in
 * waits for the recorded browser address, sends a code and the state found there to the redirect
 * address, and waits for the e-mail.
 */
#include "YouTubeFixture.h"

#include "Fixtures.h"
#include "KVLibrary/KVController.h"
#include "KVTest.h"
#include "youtube/YouTube.h"

#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>

namespace {

QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

// Messages may come from several threads, hence the mutex. It is released before the former
// handler runs, so a message logged from there does not wait for a lock its own thread holds.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

const QString YouTubeFixture::accessToken = QStringLiteral("ya29-access-1f2e3d");
const QString YouTubeFixture::renewedToken = QStringLiteral("ya29-renewed-9c8b7a");
const QString YouTubeFixture::refreshToken = QStringLiteral("1//refresh-5d4c3b");
const QString YouTubeFixture::email = QStringLiteral("streamer@example.org");

YouTubeFixture::YouTubeFixture() = default;

bool YouTubeFixture::start()
{
    // Installed once: on a second start capture would be returned as its own predecessor and call
    // itself without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(capture);
    if (!peer.listen())
        return false;
    // Port 0 lets the system choose a free port; the probe is closed so that the client's reply
    // server can listen there.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    replyPort = probe.serverPort();
    probe.close();
    KVTest::storeSetting(QStringLiteral("KeyvaneServices/GoogleAuthUrl"), peer.url(QStringLiteral("/o/oauth2/auth")).toString());
    KVTest::storeSetting(QStringLiteral("KeyvaneServices/GoogleTokenUrl"), peer.url(QStringLiteral("/token")).toString());
    KVTest::storeSetting(QStringLiteral("KeyvaneServices/GoogleApiUrl"), peer.url().toString());
    KVTest::storeSetting(QStringLiteral("KeyvaneServices/YouTubeApiUrl"), peer.url().toString());
    KVTest::storeSetting(QStringLiteral("KeyvaneYouTube/ClientId"), QStringLiteral("test-client.loopback"));
    KVTest::storeSetting(QStringLiteral("KeyvaneYouTube/ClientSecret"), QStringLiteral("test-secret"));
    KVTest::storeSetting(QStringLiteral("KeyvaneYouTube/ReplyPort"), replyPort);
    reset();
    return true;
}

void YouTubeFixture::reset()
{
    KVTest::recordDesktopOpens();
    peer.clearRequests();
    peer.respond(QStringLiteral("/token"),
                 {200,
                  QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","expires_in":3599,)"
                                 R"("token_type":"Bearer","id_token":"header.payload.sig"})")
                      .arg(accessToken, refreshToken)
                      .toUtf8(),
                  "application/json", false});
    peer.respond(QStringLiteral("/oauth2/v1/userinfo"),
                 {200, QStringLiteral(R"({"email":"%1","name":"Stream Er","picture":"p"})").arg(email).toUtf8(),
                  "application/json", false});
    peer.respond(QStringLiteral("/youtube/v3/liveBroadcasts"), {200, R"({"items":[]})", "application/json", false});
}

QUrl YouTubeFixture::lastBrowserUrl() const
{
    const QList<QUrl> opens = KVTest::desktopOpens();
    return opens.isEmpty() ? QUrl() : opens.last();
}

int YouTubeFixture::browserOpens() const
{
    return KVTest::desktopOpens().size();
}

bool YouTubeFixture::redirect(const QUrl &authorisation, const QUrlQuery &query)
{
    // The address is percent-encoded inside the query and must be decoded in full before it can
    // serve as a URL.
    QUrl target(QUrlQuery(authorisation).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    target.setQuery(query);
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(target));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The nested loop also lets the client's reply server, in this same process, handle the
    // request while this waits for the answer.
    loop.exec();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    delete reply;
    return answered;
}

bool YouTubeFixture::signIn(YouTube &client)
{
    QSignalSpy status(&client, &YouTube::updateLoginStatus);
    // Counted beforehand, so that a browser opened earlier in the same test is not taken for this
    // one.
    const int opens = browserOpens();
    client.doOAuth(O2::GrantFlowAuthorizationCode);
    if (!QTest::qWaitFor([&] { return browserOpens() > opens; }))
        return false;
    const QUrl url = lastBrowserUrl();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("4/code-1"));
    query.addQueryItem(QStringLiteral("state"), QUrlQuery(url).queryItemValue(QStringLiteral("state")));
    redirect(url, query);
    // The e-mail is the last step, after the token exchange and the user information request, so
    // its arrival proves both.
    return QTest::qWaitFor([&] { return client.getEmail() == email; });
}

QStringList YouTubeFixture::log()
{
    QMutexLocker lock(&logMutex);
    return logLines;
}

QString YouTubeFixture::keychainEntry(bool *found)
{
    return KVController::instance()->readKey(QStringLiteral("google"), found);
}
