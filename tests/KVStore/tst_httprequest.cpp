/*
 * Checks KVHttpRequest against a local HttpPeer: which method, path and headers each operation
 * sends, and which signals come back. A test writes the peer's address into the settings, creates
 * the request object, attaches Answers to it and then starts the operation. The signals arrive
 * through the event loop, so results are awaited with QTRY_COMPARE. For timeouts a ManualClock
 * takes the place of real waiting. cleanup() removes the stored address after every function and
 * row, so none of them talks to the peer of an earlier one.
 */
#include "HttpPeer.h"
#include "KVTest.h"
#include "ManualClock.h"

#include "KVStore/KVHttpRequest.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "catalogue/KVCoreConfiguration.h"

#include <QSignalSpy>

namespace {

// The signals of one request in the order they came, as text.
struct Answers
{
    // One list for both signals, because two separate spies could not show which came first.
    QStringList order;
    QList<QList<QVariant>> returns;
    QList<QList<QVariant>> errors;

    // The lambdas keep `this`, so the object has to stay where it was created for as long as the
    // request can emit.
    explicit Answers(KVHttpRequest &request)
    {
        QObject::connect(&request, &KVHttpRequest::onHttpRequestReturn, &request,
                         [this](QString address, QString type, QString product, QString data) {
                             order << "return";
                             returns << QList<QVariant>{address, type, product, data};
                         });
        QObject::connect(&request, &KVHttpRequest::onHttpRequestReturnError, &request,
                         [this](QString address, QNetworkReply::NetworkError error, QString text) {
                             order << "error";
                             // The error is stored as an int so that it compares with the plain
                             // numbers in the data tables.
                             errors << QList<QVariant>{address, int(error), text};
                         });
    }
};

// Our headers in the order they were sent.
QList<QByteArray> ownHeaders(const HttpPeer::Request &request)
{
    // Headers that Qt adds by itself, such as Host, are left out, so the expected lists hold only
    // what the class sets.
    static const QList<QByteArray> own{"authorization", "satoken", "content-type", "lang"};
    QList<QByteArray> names;
    // Walks the headers as received, so the result keeps both order and duplicates. Names are
    // lowered because HTTP does not distinguish their case.
    for (const auto &header : request.headers) {
        if (own.contains(header.first.toLower()))
            names << header.first.toLower();
    }
    return names;
}

} // namespace

class TestHttpRequest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        SettingsFile::remove("KeyvaneServices/AccountServiceUrl");
    }

    void defaultAddress()
    {
        // Holds only while no address is stored in the settings.
        QCOMPARE(KVHttpRequest::accountServiceUrl(), QStringLiteral("http://127.0.0.1"));
    }

    // Each operation sends its method under "/interface" with the headers
    // of its kind, in order, and answers with the fields it was given.
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<QString>("expectedType");
        QTest::addColumn<QString>("expectedProduct");
        // The plain GET has neither type nor product; its answer carries empty strings in their
        // place.
        QTest::newRow("GET") << "get" << QByteArray("GET") << QList<QByteArray>{"content-type"} << QString()
                             << QString();
        QTest::newRow("GET with token") << "getToken" << QByteArray("GET")
                                        << QList<QByteArray>{"authorization", "satoken", "content-type"}
                                        << QString() << QString();
        // The type and product of the POST are not sent as a body. They are handed back with the
        // answer, so that the receiver can tell what it belongs to.
        QTest::newRow("POST") << "post" << QByteArray("POST")
                              << QList<QByteArray>{"authorization", "satoken", "content-type"} << "getQuavenPlugin"
                              << "P-17";
        QTest::newRow("product GET") << "tmpGet" << QByteArray("GET")
                                     << QList<QByteArray>{"content-type", "lang"} << "getQuavenIcon" << "I-9";
    }

    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QList<QByteArray>, headers);
        QFETCH(QString, expectedType);
        QFETCH(QString, expectedProduct);
        HttpPeer peer;
        peer.setBody("/interface/user/info", R"({"code":200})");
        // The stored address is the bare host and port; "/interface" has to come from the request
        // class, as the path check below shows.
        QVERIFY(SettingsFile::setValue("KeyvaneServices/AccountServiceUrl", peer.url(QString())));

        KVHttpRequest request;
        Answers answers(request);
        // The 'Ä' shows that the token is sent as UTF-8, where it takes two bytes; in Latin-1 it
        // would be one.
        const QString token = QStringLiteral("tok-Ä1");
        if (operation == "get")
            request.getHttpRequest("/user/info");
        else if (operation == "getToken")
            request.getHttpRequest(token, "/user/info");
        else if (operation == "post")
            request.postHttpRequest(token, "/user/info", expectedType, expectedProduct);
        else
            request.tmpGetHttpRequest("/user/info", expectedType, expectedProduct);

        // A success gives the return alone, with no error before it.
        QTRY_COMPARE(answers.order, QStringList{"return"});
        // The address comes back as the caller passed it, without "/interface".
        QCOMPARE(answers.returns.first(),
                 (QList<QVariant>{"/user/info", expectedType, expectedProduct, R"({"code":200})"}));
        QCOMPARE(peer.requests().size(), 1);
        const HttpPeer::Request sent = peer.requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, QByteArray("/interface/user/info"));
        QCOMPARE(ownHeaders(sent), headers);
        // Compared as a whole list, so a second Content-Type header would fail.
        QCOMPARE(sent.header("Content-Type"), QList<QByteArray>{"application/json"});
        if (headers.contains("authorization")) {
            QCOMPARE(sent.header("Authorization").value(0), token.toUtf8());
            // The same token travels in two headers.
            QCOMPARE(sent.header("satoken").value(0), token.toUtf8());
        }
        if (method == "POST") {
            // The POST has no body and says so with length 0.
            QCOMPARE(sent.header("Content-Length").value(0), QByteArray("0"));
            QVERIFY(sent.body.isEmpty());
        }
    }

    // The product request names the interface language: zh-CN for
    // simplified Chinese, en-US for everything else.
    void languageHeader_data()
    {
        // `index` is what saveLanguage() takes, `code` what getLanguageString() then reports.
        // Japanese and German stand for the languages that fall back to en-US.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("lang");
        QTest::newRow("zh_CN") << 1 << "zh_CN" << QByteArray("zh-CN");
        QTest::newRow("en") << 2 << "en" << QByteArray("en-US");
        QTest::newRow("ja") << 8 << "ja" << QByteArray("en-US");
        QTest::newRow("de") << 6 << "de" << QByteArray("en-US");
    }

    void languageHeader()
    {
        QFETCH(int, index);
        QFETCH(QString, code);
        QFETCH(QByteArray, lang);
        QVERIFY(Utilities::saveLanguage(index));
        // Makes sure the setting took effect before the header is judged; otherwise a failed save
        // would look like a wrong header.
        QCOMPARE(Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID()), code);
        HttpPeer peer;
        QVERIFY(SettingsFile::setValue("KeyvaneServices/AccountServiceUrl", peer.url(QString())));

        KVHttpRequest request;
        Answers answers(request);
        request.tmpGetHttpRequest("/product/list", "getAll", QString());
        // No body was set for this path, and the two signals awaited are an error followed by the
        // return. The request has reached the peer by then, which is all this check needs.
        QTRY_COMPARE(answers.order.size(), 2);
        QCOMPARE(peer.requests().first().header("lang"), QList<QByteArray>{lang});
    }

    // A failure gives the error first, then the return with the server's
    // body (empty when nothing came back).
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("body");
        // The two status rows expect the server's text even though the request failed, since the
        // body of an error reply is passed on.
        QTest::newRow("500") << 500 << false << int(QNetworkReply::InternalServerError) << "server says no";
        QTest::newRow("401") << 401 << false << int(QNetworkReply::AuthenticationRequiredError) << "server says no";
        // The status of 200 is never sent here. The stall ends in a TimeoutError with no body.
        QTest::newRow("stalled") << 200 << true << int(QNetworkReply::TimeoutError) << QString();
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(bool, stall);
        QFETCH(int, error);
        QFETCH(QString, body);
        // Set up before the request exists, so that its timer runs on this clock.
        KVTest::ManualClock clock;
        HttpPeer peer;
        peer.setBody("/interface/user/info", "server says no");
        peer.setStatus("/interface/user/info", status);
        if (stall)
            peer.stallMethod = "*";
        QVERIFY(SettingsFile::setValue("KeyvaneServices/AccountServiceUrl", peer.url(QString())));

        KVHttpRequest request;
        Answers answers(request);
        request.postHttpRequest("token", "/user/info", "getAll", "P-1");
        if (stall) {
            // Time moves only after the peer has the request, so that the wait for an answer is
            // what expires.
            QTRY_COMPARE(peer.requests().size(), 1);
            // At 29999 ms there must be no signal, even after pending events are handled; the last
            // millisecond completes the 30 s.
            clock.advance(29999);
            QCoreApplication::processEvents();
            QCOMPARE(answers.order, QStringList());
            clock.advance(1);
        }
        // The failed request emits twice. A receiver that handles only the return still learns
        // that the request has ended.
        QTRY_COMPARE(answers.order, (QStringList{"error", "return"}));
        QCOMPARE(answers.errors.first().value(0).toString(), QStringLiteral("/user/info"));
        QCOMPARE(answers.errors.first().value(1).toInt(), error);
        // Type and product survive the failure and arrive unchanged.
        QCOMPARE(answers.returns.first(), (QList<QVariant>{"/user/info", "getAll", "P-1", body}));
    }

    // Two requests on one object each answer with their own fields.
    void overlappingRequests()
    {
        HttpPeer peer;
        peer.setBody("/interface/a", "A");
        peer.setBody("/interface/b", "B");
        QVERIFY(SettingsFile::setValue("KeyvaneServices/AccountServiceUrl", peer.url(QString())));
        KVHttpRequest request;
        Answers answers(request);
        // The second request starts before the first is answered, so fields kept once per object,
        // not once per request, would be overwritten.
        request.tmpGetHttpRequest("/a", "typeA", "1");
        request.tmpGetHttpRequest("/b", "typeB", "2");
        QTRY_COMPARE(answers.returns.size(), 2);
        // Either reply may finish first; sorting by address makes the comparison independent of
        // that.
        std::sort(answers.returns.begin(), answers.returns.end(),
                  [](const QList<QVariant> &x, const QList<QVariant> &y) { return x[0].toString() < y[0].toString(); });
        QCOMPARE(answers.returns[0], (QList<QVariant>{"/a", "typeA", "1", "A"}));
        QCOMPARE(answers.returns[1], (QList<QVariant>{"/b", "typeB", "2", "B"}));
    }
};

KV_TEST_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
