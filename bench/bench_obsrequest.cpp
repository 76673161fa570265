// One OBS request over loopback: the client sends it to an obs-websocket 5
// server on 127.0.0.1 and the benchmark waits for the reply signal.
#include "KVBench.h"

#include "OBSServer.h"
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>

class BenchOBSRequest : public QObject
{
    Q_OBJECT

private:
    KVTest::OBSServer *server = nullptr;
    OBSWebSocketClient *client = nullptr;

private slots:
    void initTestCase()
    {
        server = new KVTest::OBSServer(this);
        server->setResponseData("GetInputMute", QJsonObject{{"inputMuted", true}});
        client = new OBSWebSocketClient(this);
        client->setWebSocketServerHost("127.0.0.1");
        client->setWebSocketServerPort(server->port());
        QSignalSpy finished(client, &OBSWebSocketClient::sigHelloFinished);
        client->connectToOBSStudioWebSocketServer();
        QVERIFY(finished.wait(5000));
    }

    // Request out, response in, signal out: one round trip.
    void roundTrip()
    {
        QEventLoop loop;
        QString received;
        connect(client, &OBSWebSocketClient::sigGetInputMute, &loop, [&](const QString &requestId, bool) {
            received = requestId;
            loop.quit();
        });
        const QString id = client->createMessageUUID();
        QBENCHMARK {
            client->getInputMute("Mic", id);
            loop.exec();
        }
        QCOMPARE(received, id);
    }
};

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QCoreApplication app(argc, argv);
    BenchOBSRequest bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_obsrequest.moc"
