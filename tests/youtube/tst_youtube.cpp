/*
 * Drives a YouTube client against the loopback peer and checks what it requests, what it reports
 * and whether it stays linked. Each test starts from the fixture's standing answers and a new
 * manual clock, sets its own answers by path, starts an operation and compares the signals with
 * the requests the peer recorded. Time-outs are reached by moving the clock once the peer holds a
 * request. After each test the requests are checked for their bearer token and the account is
 * logged out, since the link lives in the keychain and would carry over to the next test.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "YouTubeFixture.h"
#include "youtube/YouTube.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>

#include <memory>

using KVTest::HttpResponse;
// The test tables keep their QList<HttpResponse> columns in the meta-type system, which has to
// know the element type. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(KVTest::HttpResponse)

namespace {

const QString broadcastsPath = QStringLiteral("/youtube/v3/liveBroadcasts");
const QString videosPath = QStringLiteral("/youtube/v3/videos");
const QString chatPath = QStringLiteral("/youtube/v3/liveChat/messages");
// Expected when the first broadcast is not live, when there is none, and also when the video
// answer lacks its streaming details.
const QString notFound =
    QStringLiteral("Could not find an appropriate broadcast. Please make sure that you are live streaming.");

HttpResponse ok(const QByteArray &body)
{
    return {200, body, "application/json", false};
}

HttpResponse status(int code)
{
    return {code, R"({"message":"denied"})", "application/json", false};
}

// The last field makes the peer keep the request open until release() is called, which gives the
// time-out tests a service that stays silent.
HttpResponse held()
{
    return {200, "{}", "application/json", true};
}

// Two broadcasts, of which only the first one's status varies; the second stays live and has
// another chat. With "complete" for the first, a client that searched on would find b-2, while one
// that looks at the first item only reports that nothing was found. The ids b-1 and chat-7 in
// later checks therefore show which item was used.
QByteArray liveBroadcasts(const QString &firstStatus = QStringLiteral("live"))
{
    return QStringLiteral(R"({"items":[{"id":"b-1","snippet":{"title":"Evening","liveChatId":"chat-7"},)"
                          R"("status":{"lifeCycleStatus":"%1"}},)"
                          R"({"id":"b-2","snippet":{"liveChatId":"chat-8"},"status":{"lifeCycleStatus":"live"}}]})")
        .arg(firstStatus)
        .toUtf8();
}

// The client's outcomes in the order they were emitted.
class Outcomes : public QObject
{
public:
    // All signals feed one list, with a prefix for their kind, so a test checks the order across
    // signals as well as the texts: a count of 42 gives "count:42" and then the "viewers:" result.
    // This object is the context of the connections, so they end with it.
    explicit Outcomes(YouTube *client)
    {
        connect(client, &YouTube::linkingFailed, this, [this] { lines << QStringLiteral("linkingFailed"); });
        connect(client, &YouTube::updateViewersCounts, this, [this](const QString &c) { lines << "count:" + c; });
        connect(client, &YouTube::updateGetViewersCountsRequestResult, this,
                [this](const QString &r) { lines << "viewers:" + r; });
        connect(client, &YouTube::updateSendChatMessageRequestResult, this,
                [this](const QString &r) { lines << "chat:" + r; });
        connect(client, &YouTube::getViewersCountsRequestSuperseded, this,
                [this] { lines << QStringLiteral("superseded"); });
    }
    QStringList lines;
};

} // namespace

class TestYouTube : public QObject
{
    Q_OBJECT

private:
    YouTubeFixture fixture;
    // Lives from init() to the end of cleanup(). The client's time-outs are driven through its
    // advance().
    std::unique_ptr<KVTest::ManualClock> clock;

    // Every request to the API carried the current bearer token and no
    // token in its address.
    void checkAuthorisedRequests()
    {
        for (const KVTest::HttpRequest &request : fixture.peer.requests()) {
            // These addresses belong to obtaining a token, so no bearer token is expected on them.
            if (request.path == QLatin1String("/token") || request.path == QLatin1String("/o/oauth2/auth"))
                continue;
            const QByteArray authorization = request.header("authorization");
            // Either token is accepted, because a renewal in the middle of a test leaves requests
            // from before and after it in the same list. A failed check returns from this helper
            // only, so cleanup() still goes on to log out.
            QVERIFY2(authorization == "Bearer " + YouTubeFixture::accessToken.toUtf8()
                         || authorization == "Bearer " + YouTubeFixture::renewedToken.toUtf8(),
                     request.target.constData());
            // Both access tokens of the fixture begin with "ya29", so the second search finds them
            // under any parameter name.
            QVERIFY2(!request.target.contains("access_token") && !request.target.contains("ya29"),
                     request.target.constData());
        }
    }

private slots:
    void initTestCase()
    {
        // When this fails, Qt Test runs none of the test functions, which could not work without
        // the peer and its settings.
        QVERIFY(fixture.start());
    }

    void init()
    {
        // Clears the recorded requests too, which lets the tests compare request counts with exact
        // numbers.
        fixture.reset();
        clock = std::make_unique<KVTest::ManualClock>();
    }

    void cleanup()
    {
        // Comes before the new client is made, so that only the test's own requests are judged.
        checkAuthorisedRequests();
        // A new client finds the link in the keychain whatever became of the test's own client.
        // Logging it out removes the entry, so the next test starts unlinked.
        YouTube client;
        client.logoutCurrentAccount();
        clock.reset();
    }

    void signInThroughTheBrowser_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("withCode");
        QTest::addColumn<bool>("linked");
        // An empty state means that the client's own state is sent back; any other text is sent as
        // it stands. The last row has the right state but no code, so each of the two parts is
        // shown to be needed.
        QTest::newRow("matching state") << QString() << true << true;
        QTest::newRow("wrong state") << QStringLiteral("forged") << true << false;
        QTest::newRow("no code") << QString() << false << false;
    }

    // The browser is sent to the authorisation address with PKCE and state;
    // only the matching redirect links the account, after which the reply
    // server is gone.
    void signInThroughTheBrowser()
    {
        QFETCH(QString, state);
        QFETCH(bool, withCode);
        QFETCH(bool, linked);
        YouTube client;
        QSignalSpy succeeded(&client, &YouTube::linkingSucceeded);
        QSignalSpy failed(&client, &YouTube::linkingFailed);
        QSignalSpy extra(&client, &YouTube::extraTokensReady);
        QSignalSpy status(&client, &YouTube::updateLoginStatus);

        client.doOAuth(O2::GrantFlowAuthorizationCode);
        QTRY_COMPARE(fixture.browserOpens(), 1);
        const QUrl url = fixture.lastBrowserUrl();
        const QUrlQuery query(url);
        QCOMPARE(url.path(), QStringLiteral("/o/oauth2/auth"));
        QCOMPARE(query.queryItemValue("scope", QUrl::FullyDecoded),
                 QStringLiteral("openid https://www.googleapis.com/auth/userinfo.email "
                                "https://www.googleapis.com/auth/youtube"));
        QCOMPARE(query.queryItemValue("access_type"), QStringLiteral("offline"));
        QCOMPARE(query.queryItemValue("prompt"), QStringLiteral("select_account"));
        QCOMPARE(query.queryItemValue("response_type"), QStringLiteral("code"));
        QCOMPARE(query.queryItemValue("client_id"), QStringLiteral("test-client.loopback"));
        QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
        const QString challenge = query.queryItemValue("code_challenge");
        // The challenge is a SHA-256 hash in base64url without padding: 32 bytes are 256 bits, at
        // 6 bits a character 43 characters.
        QVERIFY(challenge.size() >= 43);
        const QString sentState = query.queryItemValue("state", QUrl::FullyDecoded);
        QVERIFY(sentState.size() >= 16);
        const QUrl redirectUri(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QCOMPARE(redirectUri.host(), QStringLiteral("127.0.0.1"));
        // Shows that the client took its reply port from the settings written by the fixture.
        QCOMPARE(redirectUri.port(), fixture.replyPort);

        QUrlQuery back;
        if (withCode)
            back.addQueryItem("code", "4/code-1");
        back.addQueryItem("state", state.isEmpty() ? sentState : state);
        fixture.redirect(url, back);

        if (linked) {
            QTRY_COMPARE(succeeded.count(), 1);
            QTRY_COMPARE(client.getEmail(), YouTubeFixture::email);
            QCOMPARE(status.last().first().toString(), YouTubeFixture::email);
            QCOMPARE(extra.count(), 1);
            // The id token is a field of the token answer beside the access and refresh tokens;
            // the client has to hand it on through this signal.
            QCOMPARE(extra.first().first().toMap().value("id_token").toString(), QStringLiteral("header.payload.sig"));
            const QList<KVTest::HttpRequest> tokens = fixture.peer.requests("/token");
            QCOMPARE(tokens.size(), 1);
            // The body of a token request is form-encoded, the same syntax as a URL query, so
            // QUrlQuery can read it.
            const QUrlQuery form(QString::fromUtf8(tokens.first().body));
            QCOMPARE(form.queryItemValue("grant_type"), QStringLiteral("authorization_code"));
            QCOMPARE(form.queryItemValue("code", QUrl::FullyDecoded), QStringLiteral("4/code-1"));
            const QByteArray verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded).toLatin1();
            // Does the service's half of PKCE: the hash of the verifier posted with the code must
            // equal the challenge that went to the browser earlier. The encoding has to be the URL
            // alphabet without padding, or equal hashes would differ as text.
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
                     challenge);
            QCOMPARE(fixture.peer.requests("/oauth2/v1/userinfo").size(), 1);
        } else {
            QTRY_COMPARE(failed.count(), 1);
            // The refusal must come before the code is exchanged, so the token service has not
            // been asked at all.
            QVERIFY(fixture.peer.requests("/token").isEmpty());
            QCOMPARE(succeeded.count(), 0);
        }
        QCOMPARE(client.getLinkedStatus(), linked);
        // The reply server no longer listens.
        QTcpSocket probe;
        // The lambda runs again on each try, so it first aborts the attempt before. Connecting
        // within 200 ms means that the server still listens, and the check is repeated until the
        // port is closed or the macro gives up.
        QTRY_VERIFY([&] {
            probe.abort();
            probe.connectToHost(QHostAddress::LocalHost, quint16(fixture.replyPort));
            return !probe.waitForConnected(200);
        }());
    }

    // Tokens live in the keychain only: a new client is still linked, renews
    // without the browser and fetches the e-mail again; neither the settings
    // file nor the log holds a token; logout removes the entry.
    void linkSurvivesRestartInTheKeychain()
    {
        {
            // Destroyed before the second client is made, so that nothing can pass between them
            // through a living object.
            YouTube first;
            QVERIFY(fixture.signIn(first));
        }
        bool found = false;
        QVERIFY(fixture.keychainEntry(&found).contains(YouTubeFixture::refreshToken));
        QVERIFY(found);

        // Replaces the standing answer for the renewal. It carries a different access token, to
        // tell renewed requests from earlier ones, and no refresh token.
        fixture.peer.respond("/token", ok(QStringLiteral(R"({"access_token":"%1","expires_in":3599})")
                                              .arg(YouTubeFixture::renewedToken)
                                              .toUtf8()));
        const int opens = fixture.browserOpens();
        YouTube second;
        QVERIFY(second.getLinkedStatus());
        // The link is known at once from the keychain, but the e-mail is not stored and is missing
        // until doOAuth() has renewed the token and asked for it.
        QVERIFY(second.getEmail().isEmpty());
        second.doOAuth(O2::GrantFlowAuthorizationCode);
        QTRY_COMPARE(second.getEmail(), YouTubeFixture::email);
        // With a stored refresh token the same call goes to the token service instead of the
        // browser.
        QCOMPARE(fixture.browserOpens(), opens);
        // The first request to this path was the code exchange of the first client; the renewal is
        // the last.
        const QUrlQuery renewal(QString::fromUtf8(fixture.peer.requests("/token").last().body));
        QCOMPARE(renewal.queryItemValue("grant_type"), QStringLiteral("refresh_token"));
        QCOMPARE(fixture.peer.requests("/oauth2/v1/userinfo").last().header("authorization"),
                 "Bearer " + YouTubeFixture::renewedToken.toUtf8());
        // The renewal kept the refresh token it was not sent again.
        QVERIFY(fixture.keychainEntry().contains(YouTubeFixture::refreshToken));

        const QByteArray settings =
            KVTest::readFile(Utilities::getKeyvaneConfigPath() + QStringLiteral("/KeyvaneConfig.plist"));
        // An unreadable or empty file holds no secret and would pass all the checks below.
        QVERIFY(!settings.isEmpty());
        // The log goes back to start(), so it covers the messages of earlier tests as well.
        const QString log = fixture.log().join('\n');
        for (const QString &secret : {YouTubeFixture::accessToken, YouTubeFixture::renewedToken,
                                      YouTubeFixture::refreshToken, YouTubeFixture::email}) {
            QVERIFY2(!settings.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!log.contains(secret), qPrintable(secret));
        }

        second.logoutCurrentAccount();
        QVERIFY(!second.getLinkedStatus());
        QVERIFY(second.getEmail().isEmpty());
        // The flag is still true from the first read, so it proves the removal only because this
        // read sets it to false.
        fixture.keychainEntry(&found);
        QVERIFY(!found);
    }

    void viewersCounts_data()
    {
        // The two lists are the peer's answers to the lookups, in order. An advance of 0 means
        // that no time-out is played, and the video list stays empty where the client must stop
        // after the broadcast lookup.
        QTest::addColumn<QList<HttpResponse>>("broadcasts");
        QTest::addColumn<QList<HttpResponse>>("videos");
        QTest::addColumn<int>("advanceMs");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<int>("videoRequests");
        QTest::addColumn<bool>("linkedAfter");

        const HttpResponse count = ok(R"({"items":[{"liveStreamingDetails":{"concurrentViewers":"42"}}]})");
        QTest::newRow("live") << QList<HttpResponse>{ok(liveBroadcasts())} << QList<HttpResponse>{count} << 0
                              << QStringList{"count:42", "viewers:Succeeded in get viewers counts."} << 1 << true;
        // Streaming details without a viewer number count as success with an empty count, unlike
        // the row further down where the details themselves are missing.
        QTest::newRow("count missing")
            << QList<HttpResponse>{ok(liveBroadcasts())}
            << QList<HttpResponse>{ok(R"({"items":[{"liveStreamingDetails":{"actualStartTime":"t"}}]})")} << 0
            << QStringList{"count:", "viewers:Succeeded in get viewers counts."} << 1 << true;
        QTest::newRow("first not live, second live")
            << QList<HttpResponse>{ok(liveBroadcasts("complete"))} << QList<HttpResponse>{} << 0
            << QStringList{"viewers:" + notFound} << 0 << true;
        // The status is compared with its case: "Live" is not taken for "live".
        QTest::newRow("status case differs") << QList<HttpResponse>{ok(liveBroadcasts("Live"))} << QList<HttpResponse>{}
                                             << 0 << QStringList{"viewers:" + notFound} << 0 << true;
        QTest::newRow("no items") << QList<HttpResponse>{ok(R"({"items":[]})")} << QList<HttpResponse>{} << 0
                                  << QStringList{"viewers:" + notFound} << 0 << true;
        // Kept in a variable because the expected text quotes the whole answer. The title "terror"
        // contains "error".
        const QByteArray titled = R"({"items":[{"id":"b","snippet":{"title":"terror"},"status":{"lifeCycleStatus":"live"}}]})";
        QTest::newRow("error in a title") << QList<HttpResponse>{ok(titled)} << QList<HttpResponse>{} << 0
                                          << QStringList{"viewers:Unable to get live broadcasts! " + QString::fromUtf8(titled)}
                                          << 0 << true;
        // Valid JSON, but an array where an object is needed, so it gets a text of its own.
        QTest::newRow("not an object") << QList<HttpResponse>{ok("[1,2]")} << QList<HttpResponse>{} << 0
                                       << QStringList{"viewers:Account response is undefined or null."} << 0 << true;
        QTest::newRow("video details empty") << QList<HttpResponse>{ok(liveBroadcasts())}
                                             << QList<HttpResponse>{ok(R"({"items":[{}]})")} << 0
                                             << QStringList{"viewers:" + notFound} << 1 << true;
        QTest::newRow("broadcast lookup times out")
            << QList<HttpResponse>{held()} << QList<HttpResponse>{} << 3000
            << QStringList{"viewers:Unable to get live broadcasts! Error: 4"} << 0 << true;
        // The broadcast lookup succeeds first, so one video request is expected although no count
        // arrives.
        QTest::newRow("video lookup times out")
            << QList<HttpResponse>{ok(liveBroadcasts())} << QList<HttpResponse>{held()} << 3000
            << QStringList{"viewers:Unable to get viewers counts! Error: 4"} << 1 << true;
        // The refused lookup is repeated after the renewal, so this row needs two broadcast
        // answers for one count.
        QTest::newRow("one 401, renewed") << QList<HttpResponse>{status(401), ok(liveBroadcasts())}
                                          << QList<HttpResponse>{count} << 0
                                          << QStringList{"count:42", "viewers:Succeeded in get viewers counts."} << 1
                                          << true;
        // A second refusal is not followed by another renewal: the lookup fails and the account is
        // unlinked.
        QTest::newRow("401 after renewal") << QList<HttpResponse>{status(401), status(401)} << QList<HttpResponse>{}
                                           << 0 << QStringList{"viewers:Unable to get live broadcasts! Error: 204"}
                                           << 0 << false;
    }

    // The viewer count: broadcast lookup, then video details; every
    // outcome ends in exactly one result text.
    void viewersCounts()
    {
        QFETCH(QList<HttpResponse>, broadcasts);
        QFETCH(QList<HttpResponse>, videos);
        QFETCH(int, advanceMs);
        QFETCH(QStringList, outcomes);
        QFETCH(int, videoRequests);
        QFETCH(bool, linkedAfter);

        YouTube client;
        QVERIFY(fixture.signIn(client));
        // Set only after the sign-in, which needs the standing answer with its refresh token. From
        // here on a renewal yields the renewed token.
        fixture.peer.respond("/token", ok(QStringLiteral(R"({"access_token":"%1","expires_in":3599})")
                                              .arg(YouTubeFixture::renewedToken)
                                              .toUtf8()));
        for (const HttpResponse &response : broadcasts)
            fixture.peer.enqueue(broadcastsPath, response);
        for (const HttpResponse &response : videos)
            fixture.peer.enqueue(videosPath, response);
        const int opens = fixture.browserOpens();
        Outcomes seen(&client);

        client.getViewersCounts();
        if (advanceMs) {
            // The clock may move only once the request has reached the peer; moved earlier, it
            // could pass before the time-out has begun.
            QTRY_COMPARE(fixture.peer.held(), 1);
            clock->advance(advanceMs);
        }
        QTRY_COMPARE(seen.lines.size(), outcomes.size());
        // The wait above ends as soon as enough lines are there. This pause gives a surplus line
        // time to arrive, so that a result reported twice fails the comparison.
        QTest::qWait(50);
        QCOMPARE(seen.lines, outcomes);
        QCOMPARE(fixture.peer.requests(videosPath).size(), videoRequests);
        if (videoRequests)
            QCOMPARE(fixture.peer.requests(videosPath).first().query.queryItemValue("id"), QStringLiteral("b-1"));
        // The first lookup is enough to check, also in the rows where a 401 makes the client
        // repeat it.
        const QUrlQuery lookup = fixture.peer.requests(broadcastsPath).first().query;
        QCOMPARE(lookup.toString(QUrl::FullyDecoded),
                 QStringLiteral("part=snippet,status&broadcastStatus=active&broadcastType=all"));
        QCOMPARE(client.getLinkedStatus(), linkedAfter);
        if (!linkedAfter) {
            // Refused again after renewal: unlinked, a new browser sign-in,
            // and the old e-mail kept.
            QTRY_COMPARE(fixture.browserOpens(), opens + 1);
            QCOMPARE(client.getEmail(), YouTubeFixture::email);
        } else {
            QCOMPARE(fixture.browserOpens(), opens);
        }
        // Answers what a time-out row left held, as the next such row waits for exactly one held
        // request.
        fixture.peer.release(ok("{}"));
    }

    void silentTokenService_data()
    {
        QTest::addColumn<bool>("renewal");
        QTest::newRow("code exchange") << false;
        QTest::newRow("renewal after 401") << true;
    }

    // A token service that never answers ends the sign-in or renewal after
    // the time-out, unlinked; the next sign-in opens the browser again.
    void silentTokenService()
    {
        QFETCH(bool, renewal);
        YouTube client;
        QSignalSpy failed(&client, &YouTube::linkingFailed);
        Outcomes seen(&client);
        if (renewal) {
            QVERIFY(fixture.signIn(client));
            // The sign-in itself needs the token service, so it falls silent only afterwards; the
            // 401 then forces a renewal that gets no answer.
            fixture.peer.respond("/token", held());
            fixture.peer.enqueue(broadcastsPath, status(401));
            client.getViewersCounts();
        } else {
            fixture.peer.respond("/token", held());
            client.doOAuth(O2::GrantFlowAuthorizationCode);
            QTRY_COMPARE(fixture.browserOpens(), 1);
            // The redirect is played by hand here, because signIn() would wait for an e-mail that
            // cannot come.
            QUrlQuery back;
            back.addQueryItem("code", "4/code-1");
            back.addQueryItem("state", QUrlQuery(fixture.lastBrowserUrl()).queryItemValue("state"));
            fixture.redirect(fixture.lastBrowserUrl(), back);
        }
        // In both cases the request held is the one to the token service, as no other path was
        // given a held answer.
        QTRY_COMPARE(fixture.peer.held(), 1);
        clock->advance(3000);
        QTRY_VERIFY(!client.getLinkedStatus());
        if (renewal) {
            // A renewal runs on behalf of the viewer count, so its failure is reported as that
            // request's result and not through linkingFailed. A code exchange has no such request
            // behind it and reports linkingFailed.
            QTRY_COMPARE(seen.lines, QStringList{"viewers:Unable to get live broadcasts! Error: 4"});
            QCOMPARE(failed.count(), 0);
        } else {
            QTRY_COMPARE(failed.count(), 1);
        }
        const int opens = fixture.browserOpens();
        client.doOAuth(O2::GrantFlowAuthorizationCode);
        QTRY_COMPARE(fixture.browserOpens(), opens + 1);
        fixture.peer.release(ok("{}"));
    }

    void chatMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << QStringLiteral("hello");
        // Characters that must be escaped in JSON, and text that looks like JSON itself. A
        // backslash with the letter n stands right before a real line break, so confusing the two
        // changes the message.
        QTest::newRow("quotes, backslash, breaks")
            << QStringLiteral("say \"hi\"\\n\nnext line\r\n\ttab {\"json\":1}");
        // The emoji lies outside the basic plane and takes two QChar units, so it also tests the
        // way from UTF-16 to UTF-8.
        QTest::newRow("non-latin") << QStringLiteral("你好 👋 <b>tag</b>");
    }

    // The post carries the message exactly, as JSON with both content
    // headers, to the live chat of the first live broadcast.
    void chatMessage()
    {
        QFETCH(QString, message);
        YouTube client;
        QVERIFY(fixture.signIn(client));
        // Sending takes two requests: the broadcast lookup gives the live chat id, and the post
        // then uses it.
        fixture.peer.enqueue(broadcastsPath, ok(liveBroadcasts()));
        fixture.peer.enqueue(chatPath, ok(R"({"id":"m-1","snippet":{}})"));
        Outcomes seen(&client);

        client.sendChatMessage(QString(), message);
        QTRY_COMPARE(seen.lines, QStringList{"chat:Send chat message successfully!"});
        const QList<KVTest::HttpRequest> posts = fixture.peer.requests(chatPath);
        QCOMPARE(posts.size(), 1);
        const KVTest::HttpRequest &post = posts.first();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.query.toString(), QStringLiteral("part=snippet"));
        QCOMPARE(post.header("content-type"), QByteArray("application/json"));
        QCOMPARE(post.header("accept"), QByteArray("application/json"));
        QJsonParseError error;
        const QJsonObject body = QJsonDocument::fromJson(post.body, &error).object();
        // Checked by itself, since a body that does not parse gives an empty object and the checks
        // below would fail without telling why.
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject snippet = body.value("snippet").toObject();
        QCOMPARE(snippet.value("liveChatId").toString(), QStringLiteral("chat-7"));
        QCOMPARE(snippet.value("type").toString(), QStringLiteral("textMessageEvent"));
        // Compared after parsing, so the client may escape as it likes as long as the same text
        // comes back.
        QCOMPARE(snippet.value("textMessageDetails").toObject().value("messageText").toString(), message);
    }

    void refusedChat_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("outcomes");
        // Without a link two signals are expected, linkingFailed before the result text.
        QTest::newRow("unlinked") << false << QStringLiteral("hi")
                                  << QStringList{"linkingFailed", "chat:ERROR: Application is not linked!"};
        QTest::newRow("empty message") << true << QString()
                                       << QStringList{"chat:Chat Message Cannot Be Empty！"};
    }

    // Refused before any request is sent.
    void refusedChat()
    {
        QFETCH(bool, linked);
        QFETCH(QString, message);
        QFETCH(QStringList, outcomes);
        YouTube client;
        if (linked)
            QVERIFY(fixture.signIn(client));
        // Removes the requests of the sign-in, so that the list must still be empty at the end.
        fixture.peer.clearRequests();
        Outcomes seen(&client);
        client.sendChatMessage(QString(), message);
        // Nothing is expected to reach the peer, so there is no event to wait for; the pause gives
        // a wrong request time to show up.
        QTest::qWait(50);
        // The empty-message text comes from the language table; the English
        // one or the default.
        if (seen.lines.value(0) == QStringLiteral("chat:聊天消息不能为空！"))
            seen.lines[0] = outcomes.value(0);
        QCOMPARE(seen.lines, outcomes);
        QVERIFY(fixture.peer.requests().isEmpty());
    }

    // A chat message sent while a viewer count is on its way supersedes it:
    // the late broadcast reply produces no count and no result text.
    void staleReplyIsDropped()
    {
        YouTube client;
        QVERIFY(fixture.signIn(client));
        // The first answer is meant for the lookup of the viewer count, the second for the lookup
        // of the chat message.
        fixture.peer.enqueue(broadcastsPath, held());
        fixture.peer.enqueue(broadcastsPath, ok(liveBroadcasts()));
        fixture.peer.enqueue(chatPath, ok(R"({"id":"m-1"})"));
        Outcomes seen(&client);

        client.getViewersCounts();
        // The count must have taken the held answer before the chat message starts, or the chat's
        // lookup would be the one left waiting.
        QTRY_COMPARE(fixture.peer.held(), 1);
        client.sendChatMessage(QString(), QStringLiteral("hello"));
        QTRY_COMPARE(seen.lines, (QStringList{"superseded", "chat:Send chat message successfully!"}));
        // A complete, live answer: had it not been dropped, it would lead to a video request. The
        // clock then passes the time-out as well, so neither a late reply nor an expired wait may
        // add a line.
        fixture.peer.release(ok(liveBroadcasts()));
        clock->advance(3000);
        QTest::qWait(100);
        QCOMPARE(seen.lines, (QStringList{"superseded", "chat:Send chat message successfully!"}));
        // Shows that the old operation stopped at the broadcast reply and did not merely keep its
        // result quiet.
        QVERIFY(fixture.peer.requests(videosPath).isEmpty());
    }
};

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included below
// it.
KV_TEST_MAIN(TestYouTube)
#include "tst_youtube.moc"
