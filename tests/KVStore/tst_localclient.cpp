/*
 * Runs a KVClient against a WebSocketPeer in the same process and compares the text frames the
 * client sends back with answers computed independently here. For each data row, init stores a
 * password, creates a new peer and client and waits for them to connect; cleanup then removes all
 * three. The test bodies push frames through the peer and read its received list. A message
 * handler installed for the whole run collects warnings, which lets noAnswer see that a hello was
 * handled even though no reply came.
 */
#include "KVTest.h"
#include "WebSocketPeer.h"

#include "KVStore/KVClient.h"

#include "KVLibrary/KVController.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

const QString kPassword = QStringLiteral("Ab2nWp5eAp8jOl8E");

QString hello(const QString &event, const QString &challenge, const QString &salt)
{
    const QJsonObject frame{
        {"event", event},
        {"payload", QJsonObject{{"authentication", QJsonObject{{"challenge", challenge}, {"salt", salt}}}}}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// The answer the service expects, computed here on its own.
QString expectedAnswer(const QString &password, const QString &salt, const QString &challenge)
{
    // The second hash takes the base64 text of the first digest, not its raw bytes. Input is
    // UTF-8, so the 16-character password with salt "sälz" hashes 21 bytes, not 20.
    const QByteArray secret =
        QCryptographicHash::hash((password + salt).toUtf8(), QCryptographicHash::Sha256).toBase64();
    const QByteArray answer =
        QCryptographicHash::hash(secret + challenge.toUtf8(), QCryptographicHash::Sha256).toBase64();
    // The tests compare whole strings, so key order and spacing count. Base64 has no characters
    // that need JSON escaping.
    return QStringLiteral(R"({"event":"hello","payload":{"authentication":"%1"}})").arg(QString::fromLatin1(answer));
}

} // namespace

class TestLocalClient : public QObject
{
    Q_OBJECT

private:
    WebSocketPeer *peer = nullptr;
    KVClient *client = nullptr;

private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(captureMessages);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
    }

    void init()
    {
        warnings.clear();
        KVController::instance()->writeKey(KVClient::passwordKey, kPassword);
        peer = new WebSocketPeer(this);
        client = new KVClient(this);
        // The defaults must be checked before the port is replaced by the peer's own.
        QCOMPARE(client->serviceHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(client->servicePort(), quint16(24116));
        client->setServicePort(peer->port());
        client->connectToServer();
        // Without this wait, a test could send its frame before any client is connected.
        QTRY_COMPARE(peer->clientCount(), 1);
    }

    void cleanup()
    {
        // Deleting a child also detaches it from its parent, so the test object won't delete it
        // again.
        delete client;
        delete peer;
        KVController::instance()->deleteKey(KVClient::passwordKey);
    }

    // A hello is answered with the authentication derived from password,
    // salt and challenge.
    void answersHello_data()
    {
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QString>("salt");
        QTest::newRow("challenge and salt") << "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="
                                            << "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=";
        // With both empty, the secret is the hash of the password alone and the answer the hash of
        // that secret alone.
        QTest::newRow("empty challenge and salt") << QString() << QString();
        QTest::newRow("non-ASCII salt") << "c1" << "sälz";
    }

    void answersHello()
    {
        QFETCH(QString, challenge);
        QFETCH(QString, salt);
        peer->sendText(hello("hello", challenge, salt));
        QTRY_COMPARE(peer->received().size(), 1);
        QCOMPARE(peer->received().first(), expectedAnswer(kPassword, salt, challenge));
    }

    // Frames other than "hello" exactly, and a hello without a stored
    // password, get no answer: the only reply is the one to the proper
    // hello sent afterwards.
    void noAnswer_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("withPassword");
        QTest::newRow("Hello") << hello("Hello", "x", "y") << true;
        QTest::newRow("HELLO") << hello("HELLO", "x", "y") << true;
        QTest::newRow("passHello") << R"({"event":"passHello","payload":{}})" << true;
        QTest::newRow("other event") << hello("identify", "x", "y") << true;
        QTest::newRow("not JSON") << "hello" << true;
        QTest::newRow("no password") << hello("hello", "x", "y") << false;
    }

    void noAnswer()
    {
        QFETCH(QString, frame);
        QFETCH(bool, withPassword);
        if (!withPassword)
            KVController::instance()->deleteKey(KVClient::passwordKey);
        peer->sendText(frame);
        // The warning must arrive before the password is restored below; otherwise the pending
        // hello could find a password and be answered. init clears the list, so the count covers
        // this row only.
        if (!withPassword)
            QTRY_VERIFY(warnings.filter("No password").size() == 1);
        // Frames arrive in order: the answer to the next hello proves the
        // first frame was handled.
        KVController::instance()->writeKey(KVClient::passwordKey, kPassword);
        // This challenge and salt differ from the "x" and "y" used above, so a wrong reply to the
        // first frame would come first and fail the comparison.
        peer->sendText(hello("hello", "second", "salt"));
        QTRY_COMPARE(peer->received().size(), 1);
        QCOMPARE(peer->received().first(), expectedAnswer(kPassword, "salt", "second"));
    }
};

KV_TEST_MAIN(TestLocalClient)
#include "tst_localclient.moc"
