/*
 * Drives a live plugin websocket server over real loopback connections and checks what it accepts,
 * relays, broadcasts, refuses and logs. A typical case connects a client, registers it with a uuid
 * issued by the plugin manager, then either sends JSON text and watches the server's signals, or
 * calls the server and compares the frames that arrive. The server, the manager and the list of
 * logged lines are shared by the whole process, so state carries over between cases and the order
 * of the first one matters. Server timers follow a manual clock that the cases advance by hand,
 * while socket traffic is awaited through the running event loop.
 */
#include "Fixtures.h"
#include "KVCommon/src/Utilities.h"
#include "KVLibrary/MonitorApplicationsTool.h"
#include "KVLibrary/KVWebsocketServer.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVTest.h"
#include "ManualClock.h"
#include "plugins/KVEventText.h"
#include "plugins/KVLogMask.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QDir>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <QWebSocket>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// A loopback client that keeps every frame the server sends it.
class Peer
{
public:
    // An empty origin, the default, plays a native process; a given one is announced in the
    // handshake the way a browser names its page.
    explicit Peer(const QString &origin = QString()) : socket(origin)
    {
        // Each text frame is kept twice: parsed, for comparing by content, and verbatim, for
        // comparing key order and spacing. Text that is no JSON object goes into received as an
        // empty object, so both lists keep the same length. The lambda holds this, so a Peer has
        // to stay where it was built.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            received.append(QJsonDocument::fromJson(text.toUtf8()).object());
            frames.append(text);
        });
    }

    // Returns true once the client sees the connection established, false after five seconds. The
    // port is asked for on every call because the server may have left its default one. Success
    // says nothing about messages: use sync() to know that the server has handled those.
    bool open()
    {
        socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(KVPluginServer::instance()->getServerPort())));
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    // QJsonObject sorts its keys, so the text may differ in order from what the caller wrote.
    // Cases that depend on the exact text send it through the socket directly.
    void send(const QJsonObject &object)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

    // Declared first and therefore destroyed last; cases also use it directly for raw text, frame
    // sizes and close codes.
    QWebSocket socket;
    QList<QJsonObject> received;
    QStringList frames;
};

// The uuid stands at the top level, next to the event. The server does not look for it in a
// payload, which registration() checks.
QJsonObject registerMessage(const QString &uuid, const QString &event = "registerPlugin")
{
    return QJsonObject{{"event", event}, {"uuid", uuid}};
}

// Every message the process logs, kept for counting; QTest's own handler
// still sees them.
QMutex logMutex;
// Not cleared between cases, so counts are cumulative: compare against a count taken earlier, or
// search for text unique to the case, such as a fresh uuid.
QStringList logLines;
// Set when initTestCase installs keepMessage. Forwarding to it is what keeps QTest::ignoreMessage
// working.
QtMessageHandler previousHandler = nullptr;

// The lock is released before the message is passed on. The mutex is not recursive, so a previous
// handler that logged something itself would otherwise block on it.
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int loggedCount(const QString &part)
{
    QMutexLocker lock(&logMutex);
    int count = 0;
    for (const QString &line : std::as_const(logLines))
        count += line.contains(part) ? 1 : 0;
    return count;
}

// A data URI of about the given size, as a plugin sends a picture.
QString pictureUri(qsizetype size)
{
    // The prefix is 22 characters long, so a size of 1024 gives 1002 letters and 1024 characters
    // in total. All are ASCII, which makes the length equal to the number of bytes sent. The size
    // must be at least 22.
    const QString head = "data:image/png;base64,";
    return head + QString(size - head.size(), 'A');
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot it is named after. Keep takenPortIsReplaced as the first case when adding
// others.
class TestPluginServer : public QObject
{
    Q_OBJECT

private:
    // Time for the server's timers stands still until advance() is called. advance(0) runs what
    // was put off to the next turn without letting any time pass, which lets a case look at the
    // state before and after such a step.
    KVTest::ManualClock clock;

    KVPluginManager *manager() { return KVPluginManager::instance(); }
    // Looked up on each use instead of being kept from construction on, because the server must
    // not be made before the first case has occupied its default port.
    KVPluginServer *server() { return KVPluginServer::instance(); }

    // A record as the launcher files it for a plugin instance; its uuid.
    QString launch(const QString &pluginName = QString(), bool needWakeUpEvent = false)
    {
        // The uuid has to come from the manager, and the record filed under it below is what lets
        // a plugin register. A uuid without a record is good for a property inspector instead.
        const QString uuid = manager()->getPluginUUID();
        PluginCode code;
        code.pluginUUID = uuid;
        code.pluginName = pluginName;
        code.pluginPath = KVTest::homeFolder() + "/plugins/" + pluginName;
        code.codePath = code.pluginPath + "/main.js";
        // With this set, registration is answered with a systemDidWakeUp frame. It is off by
        // default so that cases which count frames start from none.
        code.needWakeUpEvent = needWakeUpEvent;
        manager()->setPluginCode(uuid, code);
        return uuid;
    }

    // Waits until the server has handled everything the peer sent so far: an
    // unregistered peer registers a fresh plugin, a registered one logs a line.
    bool sync(Peer &peer, bool registered = false)
    {
        // Messages on one socket are handled in the order they were sent, so once the marker comes
        // out as a log signal, everything before it has been dealt with.
        if (registered) {
            QSignalSpy spy(server(), &KVPluginServer::sigPrintLog);
            // The default form of a uuid has braces around it. commands() relies on that leading
            // brace to tell this marker from the log texts it checks.
            const QString marker = QUuid::createUuid().toString();
            peer.send(QJsonObject{{"event", "logMessage"}, {"payload", QJsonObject{{"message", marker}}}});
            return QTest::qWaitFor([&] { return spy.contains(QVariantList{marker}); }, 5000);
        }
        // Leaves the peer registered under the probe's uuid. As a socket registers once, a second
        // call for the same peer has to pass true, or it waits out its five seconds and fails.
        QSignalSpy spy(server(), &KVPluginServer::sigRegisterPlugin);
        const QString probe = launch();
        peer.send(registerMessage(probe));
        return QTest::qWaitFor([&] { return spy.contains(QVariantList{probe}); }, 5000);
    }


    // A running plugin providing the key and the dial actions, registered on the peer.
    QString startEventsPlugin(Peer &peer)
    {
        // Written and loaded on the first call and reused afterwards, as the static is initialised
        // once per process.
        static const QString folder = [this] {
            // The two actions give the same flag once as a boolean and once as text, so that
            // events for the second one run with a manifest value of the wrong type.
            const QString path = KVTest::writePlugin(
                "events.quavenPlugin",
                QJsonObject{{"Name", "Events"},
                            {"Actions", QJsonArray{QJsonObject{{"UUID", "com.example.events.key"},
                                                               {"SupportedInMultiActions", false}},
                                                   QJsonObject{{"UUID", "com.example.events.dial"},
                                                               {"SupportedInMultiActions", "no"}}}}});
            manager()->loadPlugin(path);
            return path;
        }();
        // Instances left by earlier cases would be picked first.
        while (!manager()->getPluginCode(QString(), folder).pluginUUID.isEmpty())
            manager()->onUninstallPlugin("events.quavenPlugin", QFileInfo(folder).absolutePath());
        // The record points at the folder written above, which is how an event for one of its
        // actions finds this instance and how the next call finds it for removal.
        const QString uuid = manager()->getPluginUUID();
        PluginCode code;
        code.pluginUUID = uuid;
        code.pluginName = "events.quavenPlugin";
        code.pluginPath = folder;
        code.codePath = folder + "/bin/plugin.js";
        manager()->setPluginCode(uuid, code);
        if (!peer.open())
            return {};
        peer.send(registerMessage(uuid));
        // The record gets its socket when the registration is handled, so events sent after this
        // have somewhere to go. An empty result tells the caller that connecting or registering
        // failed.
        if (!QTest::qWaitFor([&] { return manager()->getPluginCode(uuid).webSocket != nullptr; }, 5000))
            return {};
        return uuid;
    }

private slots:
    void initTestCase()
    {
        // Installed before the first case makes the server, so its very first lines are kept too.
        previousHandler = qInstallMessageHandler(keepMessage);
    }

    // Runs first: the server is made here, with its default port taken.
    void takenPortIsReplaced()
    {
        // Holds the default port for the whole case, so that a retry on the same port could not
        // succeed by accident.
        QTcpServer blocker;
        // Must be announced before the server is made, since the attempt to listen fails during
        // that call. The reason between the quotes is the system's wording and is left open.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Faild to listen plugin websocket server with port 18618 because of "
                                                "\".+\"$"));
        QVERIFY(KVTest::pluginServerOnATakenPort(blocker));
        const quint16 port = server()->getServerPort();
        QVERIFY(port != 18618);
        // Lower ports are reserved for privileged processes on Unix, so drawing one would fail
        // again for an ordinary user.
        QVERIFY(port >= 1024);

        // Asked, not probed: the drawn port may be another program's.
        QSignalSpy listening(server(), &KVPluginServer::listening);
        QVERIFY(!server()->isListening());
        // The next attempt is due 500 ms after the failed one: at 499 nothing may have happened,
        // and the one millisecond that follows makes it due.
        clock.advance(499);
        QVERIFY(!server()->isListening());
        clock.advance(1);
        // A drawn port that is taken as well gives way to the next one.
        for (int attempt = 0; attempt < 20 && !server()->isListening(); ++attempt)
            clock.advance(500);
        QVERIFY(server()->isListening());
        // Failed attempts do not emit the signal, so it comes once however many ports were drawn,
        // and carries the port that worked.
        QCOMPARE(listening.count(), 1);
        QCOMPARE(listening.first().first().value<quint16>(), server()->getServerPort());
        Peer peer;
        QVERIFY(peer.open());
        QSignalSpy spy(server(), &KVPluginServer::sigRegisterPlugin);
        const QString uuid = launch();
        peer.send(registerMessage(uuid));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), uuid);
        // Asking for the port it already listens on counts as success.
        QVERIFY(server()->startListen(server()->getServerPort()));
    }

    // Three kinds of uuid are tried: "record" has a filed plugin record, "issued" was handed out
    // by the manager but has none, and "unknown" was made up here. A plugin needs the first, an
    // inspector the second, and neither may register in the other's place.
    void registration_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("uuidKind");
        QTest::addColumn<bool>("inPayload");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("plugin with a record") << "registerPlugin" << "record" << false << true;
        QTest::newRow("plugin issued, no record") << "registerPlugin" << "issued" << false << false;
        QTest::newRow("plugin never issued") << "registerPlugin" << "unknown" << false << false;
        QTest::newRow("plugin uuid in payload") << "registerPlugin" << "record" << true << false;
        // Event names are compared exactly, capitals included.
        QTest::newRow("event in other case") << "RegisterPlugin" << "record" << false << false;
        QTest::newRow("inspector issued") << "registerPropertyInspector" << "issued" << false << true;
        QTest::newRow("inspector never issued") << "registerPropertyInspector" << "unknown" << false << false;
        QTest::newRow("inspector on a plugin record") << "registerPropertyInspector" << "record" << false << false;
        QTest::newRow("inspector uuid in payload") << "registerPropertyInspector" << "issued" << true << false;
    }

    void registration()
    {
        QFETCH(QString, event);
        QFETCH(QString, uuidKind);
        QFETCH(bool, inPayload);
        QFETCH(bool, accepted);

        QString uuid;
        if (uuidKind == "record")
            uuid = launch();
        else if (uuidKind == "issued")
            uuid = manager()->getPluginUUID();
        else
            uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const bool inspector = event == "registerPropertyInspector";

        // The spies are set up before anything is sent, so no signal can slip past them.
        QSignalSpy plugins(server(), &KVPluginServer::sigRegisterPlugin);
        QSignalSpy inspectors(server(), &KVPluginServer::sigRegisterPropertyInspector);
        Peer peer;
        QVERIFY(peer.open());
        peer.send(inPayload ? QJsonObject{{"event", event}, {"payload", QJsonObject{{"uuid", uuid}}}}
                            : registerMessage(uuid, event));
        // The expected result picks the kind of sync. After a refusal the socket must still be
        // free to register the probe; had the server accepted the first message after all, the
        // probe would be turned down and this would time out.
        QVERIFY(sync(peer, accepted));

        const PluginCode code = manager()->getPluginCode(uuid);
        // For a refused uuid the lookup yields a record without a socket, whether or not one had
        // been filed, so one comparison serves both outcomes.
        QCOMPARE(code.webSocket != nullptr, accepted);
        QCOMPARE(code.isConnected, accepted);
        // Looks for this uuid and does not count signals, because the probe registered by sync()
        // after a refusal emits sigRegisterPlugin as well.
        QCOMPARE(inspectors.contains(QVariantList{uuid}), accepted && inspector);
        QCOMPARE(plugins.contains(QVariantList{uuid}), accepted && !inspector);
        if (accepted)
            QCOMPARE(code.isPropertyInspector, inspector);
        // An inspector that tries a plugin's uuid is refused and must also leave that plugin's
        // record as it was.
        if (uuidKind == "record")
            QVERIFY(!code.isPropertyInspector);
        // Neither acceptance nor refusal is answered with a frame; these records do not ask for a
        // wake event.
        QVERIFY(peer.received.isEmpty());
        if (accepted) {
            // One registration per socket.
            const QString second = launch();
            // This uuid has a valid record of its own, so the only ground for refusing it is that
            // the socket is already registered.
            peer.send(registerMessage(second));
            QVERIFY(sync(peer, true));
            QVERIFY(!manager()->getPluginCode(second).webSocket);
        }
    }

    // What counts is the kind of origin: none, a local file or "null" is served, while a page
    // loaded over http or https is refused, even one from the loopback address.
    void origins_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("served");

        QTest::newRow("process, no origin") << QString() << true;
        QTest::newRow("local page") << "file://" << true;
        QTest::newRow("null origin") << "null" << true;
        QTest::newRow("web page") << "https://example.com" << false;
        QTest::newRow("plain web page") << "http://127.0.0.1:8080" << false;
    }

    void origins()
    {
        QFETCH(QString, origin);
        QFETCH(bool, served);

        // Refusals are logged at most once a second.
        clock.advance(1000);
        // Has to be set before connecting, as the warning may come while the case waits. The
        // origin is escaped because its dots would otherwise match any character.
        if (!served)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^handleNewConnection .*" +
                                                                  QRegularExpression::escape(origin)));
        Peer peer(origin);
        // Opened here and not through open(), which waits for a connected state that a refused
        // client may already have left again.
        peer.socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(server()->getServerPort())));
        if (!served) {
            // The refusal comes as a proper close with the policy code, so the client learns the
            // reason and does not merely see a lost connection.
            QTRY_COMPARE(peer.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
            QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
            return;
        }
        QTRY_COMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
        // Being connected does not prove that the client is served; registering a probe does.
        QVERIFY(sync(peer));
    }

    // Rows go from text that is no JSON at all to well-formed objects whose fields have the wrong
    // type. None of them may close the connection or draw an answer.
    void garbageKeepsConnection_data()
    {
        QTest::addColumn<QString>("text");

        QTest::newRow("not json") << "hello {";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("empty object") << "{}";
        QTest::newRow("event not text") << R"({"event":5,"uuid":"x"})";
        QTest::newRow("unknown event") << R"({"event":"fly","context":"x"})";
        QTest::newRow("uuid not text") << R"({"event":"registerPlugin","uuid":[1]})";
        // 5000 arrays inside one another: parsing must end in an error and not run out of stack.
        QTest::newRow("deep nesting") << QString(5000, '[') + QString(5000, ']');
    }

    void garbageKeepsConnection()
    {
        QFETCH(QString, text);

        Peer peer;
        QVERIFY(peer.open());
        // Repeated, since several bad messages must not add up to a disconnect either.
        for (int i = 0; i < 3; ++i)
            peer.socket.sendTextMessage(text);
        // The same bytes once more as a binary frame, which must be just as harmless.
        peer.socket.sendBinaryMessage(text.toUtf8());
        // Works only if the peer is still unregistered and still listened to, so it also shows
        // that no garbage was taken for a registration.
        QVERIFY(sync(peer));
        QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(peer.received.isEmpty());
    }

    // Each row pairs a message with the signal it should cause and that signal's arguments. The
    // signature has to be written in Qt's normalized form, without spaces, since it is looked up
    // as text.
    void commands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("expected");

        // %1 is the sender's uuid, %2 another plugin's; "@" stands for the whole text.
        const QString own = "%1";
        // An empty list means that the signal must not come at all.
        const QVariantList none;
        // Missing numbers fall back to a target of 0 and a state of -1.
        QTest::newRow("setTitle, title only") << R"({"event":"setTitle","context":"%1","payload":{"title":"Hi"}})"
                                              << QByteArray("sigSetTitle(QString,QString,int,int)")
                                              << QVariantList{own, "Hi", 0, -1};
        // A fraction and a number written as text are not converted: 1.5 does not become 1 and "2"
        // does not become 2; both fall back to the defaults.
        QTest::newRow("setTitle, bad numbers")
            << R"({"event":"setTitle","context":"%1","payload":{"title":"T","state":1.5,"target":"2"}})"
            << QByteArray("sigSetTitle(QString,QString,int,int)") << QVariantList{own, "T", 0, -1};
        // 3e10 is above 2147483647, the largest int, so the target falls back to 0 and does not
        // wrap around. The valid state of 1 beside it is kept, and the missing title becomes
        // empty.
        QTest::newRow("setTitle, out of range")
            << R"({"event":"setTitle","context":"%1","payload":{"target":3e10,"state":1}})"
            << QByteArray("sigSetTitle(QString,QString,int,int)") << QVariantList{own, "", 0, 1};
        // The signal carries the target before the state, so 2 and 0 would show up swapped if the
        // two were mixed up.
        QTest::newRow("setImage")
            << R"({"event":"setImage","context":"%1","payload":{"image":"data:image/png;base64,AA","target":2,"state":0}})"
            << QByteArray("sigSetImage(QString,QString,int,int)")
            << QVariantList{own, "data:image/png;base64,AA", 2, 0};
        QTest::newRow("showAlert") << R"({"event":"showAlert","context":"%1"})"
                                   << QByteArray("sigShowAlert(QString)") << QVariantList{own};
        QTest::newRow("showOk") << R"({"event":"showOk","context":"%1"})" << QByteArray("sigShowOk(QString)")
                                << QVariantList{own};
        QTest::newRow("getSettings") << R"({"event":"getSettings","context":"%1"})"
                                     << QByteArray("sigGetSettings(QString)") << QVariantList{own};
        QTest::newRow("setSettings") << R"({"event":"setSettings","context":"%1","payload":{"a":[1]}})"
                                     << QByteArray("sigSetSettings(QString,QJsonObject)")
                                     << QVariantList{own, QJsonObject{{"a", QJsonArray{1}}}};
        // A missing payload counts as an empty object, so the settings are replaced by nothing and
        // the message is not ignored. A payload of another type is treated the same way in
        // setGlobalSettings below.
        QTest::newRow("setSettings, no payload") << R"({"event":"setSettings","context":"%1"})"
                                                 << QByteArray("sigSetSettings(QString,QJsonObject)")
                                                 << QVariantList{own, QJsonObject()};
        QTest::newRow("getGlobalSettings") << R"({"event":"getGlobalSettings","context":"%1"})"
                                           << QByteArray("sigGetGlobalSettings(QString)") << QVariantList{own};
        QTest::newRow("setGlobalSettings, payload not object")
            << R"({"event":"setGlobalSettings","context":"%1","payload":"x"})"
            << QByteArray("sigSetGlobalSettings(QString,QJsonObject)") << QVariantList{own, QJsonObject()};
        // Here a missing state means 0, unlike in setTitle, where it gives -1.
        QTest::newRow("setState, no state") << R"({"event":"setState","context":"%1","payload":{}})"
                                            << QByteArray("sigSetState(QString,int)") << QVariantList{own, 0};
        QTest::newRow("switchToProfile")
            << R"({"event":"switchToProfile","context":"%1","action":"a.b","device":"D1","payload":{"profile":"P"}})"
            << QByteArray("sigSwitchToProfile(QString,QString,QString,QString)")
            << QVariantList{own, "a.b", "D1", "P"};
        // The text is handed on as it was received, unknown fields included, because the inspector
        // is to get the plugin's message and not a rebuilt one.
        QTest::newRow("sendToPropertyInspector")
            << R"({"event":"sendToPropertyInspector","context":"%1","action":"a.b","payload":{"x":1},"extra":true})"
            << QByteArray("sigSendToPropertyInspector(QString,QString,QString)") << QVariantList{own, "@", "a.b"};
        QTest::newRow("sendToPlugin")
            << R"({"event":"sendToPlugin","context":"%1","action":"a.b","payload":{"x":1}})"
            << QByteArray("sigSendToPlugin(QString,QString,QString,QJsonObject)")
            << QVariantList{own, "@", "a.b", QJsonObject{{"x", 1}}};
        QTest::newRow("sendToDevice") << R"({"event":"sendToDevice","context":"%1","action":"a.b","payload":{"on":true}})"
                                      << QByteArray("sigSendToDevice(QString,QString,QJsonObject)")
                                      << QVariantList{own, "a.b", QJsonObject{{"on", true}}};
        // Carries no context: for this event being registered is enough. setText in the next row
        // ends in the same signal.
        QTest::newRow("logMessage") << R"({"event":"logMessage","payload":{"message":"hello"}})"
                                    << QByteArray("sigPrintLog(QString)") << QVariantList{"hello"};
        QTest::newRow("setText") << R"({"event":"setText","payload":{"message":"text"}})"
                                 << QByteArray("sigPrintLog(QString)") << QVariantList{"text"};
        QTest::newRow("getDetectedSensorsData") << R"({"event":"getDetectedSensorsData"})"
                                                << QByteArray("sigGetDetectedSensorsData(QString)") << QVariantList{"@"};
        QTest::newRow("name in other case") << R"({"event":"SetTitle","context":"%1","payload":{"title":"x"}})"
                                            << QByteArray("sigSetTitle(QString,QString,int,int)") << none;
        // The context is a uuid in use, but by another connection. It must not let this sender
        // change the other plugin's title.
        QTest::newRow("another plugin's context")
            << R"({"event":"setTitle","context":"%2","payload":{"title":"x"}})"
            << QByteArray("sigSetTitle(QString,QString,int,int)") << none;
        QTest::newRow("no context") << R"({"event":"showOk"})" << QByteArray("sigShowOk(QString)") << none;
        // keyDown is something the server sends and does not take as a command. The payload has a
        // message so that a mistaken path into the log would be noticed.
        QTest::newRow("an event of ours") << R"({"event":"keyDown","context":"%1","payload":{"message":"x"}})"
                                          << QByteArray("sigPrintLog(QString)") << none;
    }

    void commands()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, expected);

        const QString uuid = launch();
        // The second plugin is connected and registered as well, so its uuid is refused for
        // belonging to someone else and not for being unknown.
        const QString other = launch();
        Peer otherPeer;
        QVERIFY(otherPeer.open());
        otherPeer.send(registerMessage(other));
        // Replaced by hand because many texts lack one or both placeholders, and QString::arg
        // would warn about those.
        const QString message = QString(text).replace("%1", uuid).replace("%2", other);
        for (QVariant &value : expected) {
            if (value.toString() == "%1")
                value = uuid;
            else if (value.toString() == "@")
                value = message;
        }

        // The leading "2" is what Qt's SIGNAL() macro puts in front of a signature, and QSignalSpy
        // expects it when a signal is given as text.
        QSignalSpy spy(server(), QByteArray("2" + signal).constData());
        // A misspelt signature would give a spy that records nothing, and the rows that expect no
        // signal would then pass without testing anything.
        QVERIFY(spy.isValid());
        // Not yet registered: ignored.
        Peer peer;
        QVERIFY(peer.open());
        // The same message goes out before and after registering. Since exactly one signal is
        // expected, a row fails both when the early copy is obeyed and when the later one is lost.
        peer.socket.sendTextMessage(message);
        peer.send(registerMessage(uuid));
        peer.socket.sendTextMessage(message);
        QVERIFY(sync(peer, true));
        QList<QVariantList> seen;
        // sync() logs its marker through the same signal that some rows watch. The marker starts
        // with a brace and the expected log texts do not, so that entry is left out of the
        // comparison.
        for (const QVariantList &arguments : std::as_const(spy)) {
            if (!signal.startsWith("sigPrintLog") || !arguments.at(0).toString().startsWith('{')) // not the marker
                seen.append(arguments);
        }
        // Compares the full list, so a duplicate signal fails a row just like a missing or wrong
        // one.
        QCOMPARE(seen, expected.isEmpty() ? QList<QVariantList>() : QList<QVariantList>{expected});
        QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
    }

    // The texts are spelled out with their key order, since frames are compared character by
    // character. %1 to %3 stand for the action, the event and the device id.
    void keyEvents_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("expected");

        // The closing brace is left off: rows with a payload bring it along, and the two inspector
        // rows add it alone.
        const QString head = R"({"action":"%1","event":"%2","context":"CTX","device":"%3")";
        QTest::newRow("keyDown") << "keyDown"
                                 << head + R"(,"payload":{"controller":"Keypad","settings":{"a":1},)"
                                           R"("coordinates":{"column":1,"row":2},"state":1,"userDesiredState":1,)"
                                           R"("isInMultiAction":false}})";
        QTest::newRow("keyUp, text flag") << "keyUp"
                                          << head + R"(,"payload":{"controller":"Knob","settings":{"a":1},)"
                                                    R"("coordinates":{"column":1,"row":2},"state":1,"userDesiredState":0,)"
                                                    R"("isInMultiAction":true}})";
        QTest::newRow("dialDown") << "dialDown"
                                  << head + R"(,"payload":{"controller":"Knob","settings":{"a":1},)"
                                            R"("coordinates":{"column":1,"row":2}}})";
        QTest::newRow("dialUp") << "dialUp"
                                << head + R"(,"payload":{"controller":"Knob","settings":{"a":1},)"
                                          R"("coordinates":{"column":1,"row":2}}})";
        // Unlike the other two dial events, this one names no controller. The direction is in the
        // sign of the ticks: -1 must arrive with its minus.
        QTest::newRow("dialRotate") << "dialRotate"
                                    << head + R"(,"payload":{"settings":{"a":1},"coordinates":{"column":1,"row":2},)"
                                              R"("ticks":-1,"pressed":true}})";
        QTest::newRow("willAppear") << "willAppear"
                                    << head + R"(,"payload":{"settings":{"a":1},"coordinates":{"column":1,"row":2},)"
                                              R"("state":1,"isInMultiAction":false}})";
        QTest::newRow("willDisappear") << "willDisappear"
                                       << head + R"(,"payload":{"settings":{"a":1},"coordinates":{"column":1,"row":2},)"
                                                 R"("state":1,"isInMultiAction":false}})";
        QTest::newRow("didReceiveSettings") << "didReceiveSettings"
                                            << head + R"(,"payload":{"settings":{"a":1},)"
                                                      R"("coordinates":{"column":1,"row":2},"state":1,"isInMultiAction":false}})";
        QTest::newRow("propertyInspectorDidAppear") << "propertyInspectorDidAppear" << head + "}";
        QTest::newRow("propertyInspectorDidDisappear") << "propertyInspectorDidDisappear" << head + "}";
    }

    void keyEvents()
    {
        QFETCH(QString, event);
        QFETCH(QString, expected);

        Peer peer;
        const QString uuid = startEventsPlugin(peer);
        QVERIFY(!uuid.isEmpty());
        // keyUp goes to the dial action on purpose, as that is the action whose manifest flag is
        // text.
        const bool dial = event.startsWith("dial") || event == "keyUp";
        const QString action = dial ? "com.example.events.dial" : "com.example.events.key";
        const QString model = "KV-15";
        const QJsonObject settings{{"a", 1}};
        KVPluginServer *s = server();
        // After the settings come column 1 and row 2, different numbers so that a swap would show.
        // Where a state is passed it is 1; dialRotate passes -1 ticks and a pressed flag in its
        // place.
        if (event == "keyDown")
            s->keyDown(action, "CTX", model, "Keypad", settings, 1, 2, 1, false);
        else if (event == "keyUp")
            s->keyUp(action, "CTX", model, "Knob", settings, 1, 2, 1, true);
        else if (event == "dialDown")
            s->dialDown(action, "CTX", model, "Knob", settings, 1, 2);
        else if (event == "dialUp")
            s->dialUp(action, "CTX", model, "Knob", settings, 1, 2);
        else if (event == "dialRotate")
            s->dialRotate(action, "CTX", model, settings, 1, 2, -1, true);
        else if (event == "willAppear")
            s->willAppear(action, "CTX", model, settings, 1, 2, 1, false);
        else if (event == "willDisappear")
            s->willDisappear(action, "CTX", model, settings, 1, 2, 1, false);
        else if (event == "didReceiveSettings")
            s->didReceiveSettings(QString(), action, "CTX", model, settings, 1, 2, 1, false);
        else if (event == "propertyInspectorDidAppear")
            s->propertyInspectorDidAppear(action, "CTX", model);
        else
            s->propertyInspectorDidDisappear(action, "CTX", model);
        // An action nobody provides reaches no one.
        s->keyDown("com.example.nobody", "CTX", model, "Keypad", settings, 0, 0, 0, false);
        s->systemDidWakeUp(uuid); // marker: nothing else came before it
        // Two frames in all: the event under test and the marker. Had the action without a
        // provider reached this plugin, its frame would stand before the marker and the comparison
        // would fail.
        QTRY_COMPARE(peer.frames.size(), 2);
        QCOMPARE(peer.frames.at(1), QString(R"({"event":"systemDidWakeUp"})"));
        const QString device = Utilities::getDeviceInfo(model).value("id").toString();
        // Without this check an empty id on both sides would compare as equal.
        QVERIFY(!device.isEmpty());
        // Filling the three placeholders in one call keeps a percent sign inside a value from
        // being read as another placeholder.
        QCOMPARE(peer.frames.at(0), expected.arg(action, event, device));
    }

    // A plugin may use a context once the server has sent it an event that carries that context.
    // The same setTitle is tried three times: by the owner before the event, by a stranger after
    // it, and by the owner after it. Only the last may get through.
    void contextOwnershipFollowsEvents()
    {
        Peer owner;
        const QString ownerUuid = startEventsPlugin(owner);
        QVERIFY(!ownerUuid.isEmpty());
        Peer stranger;
        QVERIFY(stranger.open());
        stranger.send(registerMessage(launch("stranger.quavenPlugin")));
        QTRY_COMPARE(stranger.socket.state(), QAbstractSocket::ConnectedState);

        const QString context = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject setTitle{{"event", "setTitle"}, {"context", context},
                                   {"payload", QJsonObject{{"title", "x"}}}};
        QSignalSpy titles(server(), &KVPluginServer::sigSetTitle);
        owner.send(setTitle);
        QVERIFY(sync(owner, true));
        QVERIFY(titles.isEmpty());

        // Delivered to the owner because its folder provides this action, and this delivery is
        // what ties the context to it.
        server()->willAppear("com.example.events.key", context, "KV-15", {}, 0, 0, 0, false);
        QTRY_COMPARE(owner.frames.size(), 1);
        stranger.send(setTitle);
        // Waits for the stranger's registration too, which was sent earlier on the same socket.
        QVERIFY(sync(stranger, true));
        QVERIFY(titles.isEmpty());
        owner.send(setTitle);
        QVERIFY(sync(owner, true));
        QCOMPARE(titles.count(), 1);
        QCOMPARE(titles.at(0).at(0).toString(), context);
    }

    // A relayed message keeps its content, but its context is replaced by the one the receiver
    // knows. The sender's "PI" becomes "KEY".
    void relaysReplaceContext()
    {
        Peer plugin;
        QVERIFY(!startEventsPlugin(plugin).isEmpty());
        const QString inspectorUuid = manager()->getPluginUUID();
        Peer inspector;
        QVERIFY(inspector.open());
        inspector.send(registerMessage(inspectorUuid, "registerPropertyInspector"));
        QTRY_VERIFY(manager()->getPluginCode(inspectorUuid).webSocket);

        const QString fromPlugin =
            R"({"event":"sendToPropertyInspector","context":"PI","action":"a.b","payload":{"x":1},"extra":[true]})";
        server()->sendToPropertyInspector(inspectorUuid, "KEY", fromPlugin);
        // An empty text is expected to send nothing, whereas unreadable text to the plugin below
        // still goes out as an object that holds just the context.
        server()->sendToPropertyInspector(inspectorUuid, "KEY", QString());
        server()->sendToPlugin("com.example.events.key", "KEY", "not json");
        QTRY_COMPARE(inspector.received.size(), 1);
        // Built from the original text, so that fields the server does not know, such as "extra",
        // have to survive the relay.
        QJsonObject expected = QJsonDocument::fromJson(fromPlugin.toUtf8()).object();
        expected.insert("context", "KEY");
        QCOMPARE(inspector.received.at(0), expected);
        QTRY_COMPARE(plugin.received.size(), 1);
        QCOMPARE(plugin.received.at(0), QJsonObject({{"context", "KEY"}}));
    }

    void broadcastsReachPluginsAndSometimesInspectors()
    {
        Peer plugin;
        const QString pluginUuid = startEventsPlugin(plugin);
        QVERIFY(!pluginUuid.isEmpty());
        const QString inspectorUuid = manager()->getPluginUUID();
        Peer inspector;
        QVERIFY(inspector.open());
        inspector.send(registerMessage(inspectorUuid, "registerPropertyInspector"));
        QTRY_VERIFY(manager()->getPluginCode(inspectorUuid).webSocket);

        QJsonObject info = Utilities::getDeviceInfo("KV-15");
        // take() also removes the id from the object. It travels as "device" in the frame, and the
        // remaining fields make up "deviceInfo".
        const QString id = info.take("id").toString();
        // Of these eleven calls eight reach the plugin: the keyDown goes to no one, and the two
        // that name the inspector's uuid go to it alone. The inspector gets four frames: those
        // two, the global deviceDidDisconnect and the wake event.
        server()->deviceDidConnect("KV-15", "Keypad 15");
        server()->deviceDidDisconnect("KV-15");
        // sendGlobalEvent passes on some event names and not others. A keyDown is dropped; a
        // deviceDidDisconnect reaches plugins and inspectors alike, with "D" as its device.
        server()->sendGlobalEvent("keyDown", "D", "I");
        server()->sendGlobalEvent("deviceDidDisconnect", "D", "I");
        server()->systemDidWakeUp();
        server()->deviceDidConnect(inspectorUuid, "KV-15", "Keypad 15");
        server()->deviceDidConnect(0x1a2b, 0x3c4d, "SN-1");
        server()->deviceDidDisconnect(0x1a2b, 0x3c4d, "SN-1");
        server()->deviceDidConnect(inspectorUuid, 0x1a2b, 0x3c4d, "SN-1");
        server()->applicationDidLaunch("editor.desktop");
        server()->applicationDidTerminate("editor.desktop");

        const QString connect = QString(R"({"event":"deviceDidConnect","device":"%1","deviceInfo":%2})")
                                    .arg(id, QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)));
        QJsonObject hardware = Utilities::getDeviceInfo(0x1a2b, 0x3c4d, "SN-1");
        const QString hardwareId = hardware.take("id").toString();
        // Makes sure that the expected text built below really covers the hardware block and does
        // not merely match on a reduced object.
        QVERIFY(hardware.contains("hardwareInfo"));
        const QString hardwareConnect =
            QString(R"({"event":"deviceDidConnect","device":"%1","deviceInfo":%2})")
                .arg(hardwareId, QString::fromUtf8(QJsonDocument(hardware).toJson(QJsonDocument::Compact)));
        // Listed in the order of the calls above, as the frames must arrive in that order.
        const QStringList toPlugin{connect,
                                   QString(R"({"event":"deviceDidDisconnect","device":"%1"})").arg(id),
                                   R"({"event":"deviceDidDisconnect","device":"D"})",
                                   R"({"event":"systemDidWakeUp"})",
                                   hardwareConnect,
                                   QString(R"({"event":"deviceDidDisconnect","device":"%1"})").arg(hardwareId),
                                   R"({"event":"applicationDidLaunch","payload":{"application":"editor.desktop"}})",
                                   R"({"event":"applicationDidTerminate","payload":{"application":"editor.desktop"}})"};
        const QStringList toInspector{R"({"event":"deviceDidDisconnect","device":"D"})",
                                      R"({"event":"systemDidWakeUp"})", connect, hardwareConnect};
        // Compares everything received, so an extra frame fails the case as much as a missing one.
        QTRY_COMPARE(plugin.frames, toPlugin);
        QTRY_COMPARE(inspector.frames, toInspector);
    }

    // Screenshot and volume requests go to the device library with the
    // asking socket, except while asleep; its answers reach only live records.
    void deviceLibraryRequests()
    {
        Peer plugin;
        const QString uuid = launch("requests.kvPlugin");
        QVERIFY(plugin.open());
        plugin.send(registerMessage(uuid));
        QTRY_VERIFY(manager()->getPluginCode(uuid).webSocket);
        // The server's end of the connection, which is a different object from the peer's socket
        // although both live in this process. Requests and answers are tied to this one.
        QWebSocket *serverSide = manager()->getPluginCode(uuid).webSocket;

        QSignalSpy screen(KVWebsocketServer::instance(), &KVWebsocketServer::sigGetScreenCapture);
        QSignalSpy volume(KVWebsocketServer::instance(), &KVWebsocketServer::sigGetSystemAudioVolume);
        server()->setIsSleeping(true);
        plugin.send(QJsonObject{{"event", "getScreenshot"}});
        plugin.send(QJsonObject{{"event", "getSystemAudioVolume"}});
        // Shows that both requests were handled while asleep, so the zero below means dropped and
        // not merely late.
        QVERIFY(sync(plugin, true));
        QCOMPARE(screen.size() + volume.size(), 0);
        server()->setIsSleeping(false);
        plugin.send(QJsonObject{{"event", "getScreenshot"}});
        plugin.send(QJsonObject{{"event", "getSystemAudioVolume"}});
        // One and not two: the request made while asleep was discarded, not kept for waking up.
        QTRY_COMPARE(screen.size(), 1);
        QTRY_COMPARE(volume.size(), 1);
        // The signal carries a guarded pointer, which turns null if the plugin disconnects before
        // the answer is ready.
        QCOMPARE(screen.at(0).at(0).value<QPointer<QWebSocket>>().data(), serverSide);

        server()->onGetScreenCapture(serverSide, "shot");
        server()->onGetSystemAudioVolume(serverSide, "volume");
        // Belongs to no record, as if its plugin had gone. The answer meant for it must not turn
        // up at the remaining plugin.
        QWebSocket stranger;
        server()->onGetScreenCapture(&stranger, "lost");
        QTRY_COMPARE(plugin.frames, QStringList({"shot", "volume"}));
    }

    // All four combinations of the two flags with the style name each must produce; with neither
    // set the name is "Regular", not empty.
    void titleParameters_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("fontStyle");
        QTest::newRow("bold only") << true << false << "Bold";
        QTest::newRow("italic only") << false << true << "Italic";
        QTest::newRow("both") << true << true << "Bold Italic";
        QTest::newRow("neither") << false << false << "Regular";
    }

    void titleParameters()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QString, fontStyle);

        Peer peer;
        QVERIFY(!startEventsPlugin(peer).isEmpty());
        // Column 3, row 4 and state 1 come first. Further on italic is passed before bold, the
        // reverse of the columns in the table, followed by underline and show title. The empty
        // alignment is expected as "bottom", and the colour comes out in lower case.
        server()->titleParametersDidChange("com.example.events.key", "CTX", "KV-15", QJsonObject{{"s", 1}}, 3, 4, 1,
                                           "Hello", "Sans", 12, italic, bold, true, false, QString(), "#A0B1C2");
        QTRY_COMPARE(peer.frames.size(), 1);
        const QString expected =
            QString(R"({"action":"com.example.events.key","event":"titleParametersDidChange","context":"CTX",)"
                    R"("device":"%1","payload":{"coordinates":{"column":3,"row":4},"settings":{"s":1},"state":1,)"
                    R"("title":"Hello","titleParameters":{"fontFamily":"Sans","fontSize":12,"fontStyle":"%2",)"
                    R"("fontUnderline":true,"showTitle":false,"titleAlignment":"bottom","titleColor":"%3"}}})")
                .arg(Utilities::getDeviceInfo("KV-15").value("id").toString(), fontStyle, QString("#a0b1c2"));
        QCOMPARE(peer.frames.at(0), expected);
    }

    void registrationSendsWakeAndRunningApplications()
    {
        const QString folder = "monitor.quavenPlugin";
        // The list of applications holds an empty name and a number as well; both are skipped when
        // it is read.
        const QString path = KVTest::writePlugin(
            folder, QJsonObject{{"Name", "Monitor"},
                                {"Actions", QJsonArray{QJsonObject{{"UUID", "com.example.monitor"}}}},
                                {"ApplicationsToMonitor",
                                 QJsonObject{{"mac", QJsonArray{"Running App", "", 5, "Idle App", "Other Running"}}}}});
        QCOMPARE(manager()->loadPlugin(path).first, folder);
        // Set before the plugin registers, because registration is the moment when it is told what
        // is already running.
        PlatformSimulation::instance()->setApplicationRunning("Running App", true);
        PlatformSimulation::instance()->setApplicationRunning("Other Running", true);

        const QString uuid = launch(folder, true);
        QSignalSpy plugins(server(), &KVPluginServer::sigRegisterPlugin);
        Peer peer;
        QVERIFY(peer.open());
        peer.send(registerMessage(uuid));
        QTRY_COMPARE(plugins.count(), 1);
        // A marker sent afterwards shows that nothing else came in between.
        server()->applicationDidTerminate(uuid, "marker");
        // Four frames: the wake event, one launch for each of the two running applications, and
        // the marker. The idle one causes no frame.
        QTRY_COMPARE(peer.frames.size(), 4);
        const QStringList expected{
            R"({"event":"systemDidWakeUp"})",
            R"({"event":"applicationDidLaunch","payload":{"application":"Running App"}})",
            R"({"event":"applicationDidLaunch","payload":{"application":"Other Running"}})",
            R"({"event":"applicationDidTerminate","payload":{"application":"marker"}})"};
        QCOMPARE(peer.frames, expected);
        // The two unusable entries are gone, and the others keep the manifest's order together
        // with their running state.
        const QList<ApplicationToMonitor> monitored{
            {"Running App", true}, {"Idle App", false}, {"Other Running", true}};
        QCOMPARE(MonitorApplicationsTool::instance()->monitoredApplications(uuid), monitored);
        // The simulated platform is shared by the whole process, so the applications are stopped
        // again for the cases that follow.
        PlatformSimulation::instance()->setApplicationRunning("Running App", false);
        PlatformSimulation::instance()->setApplicationRunning("Other Running", false);
    }

    // When an inspector drops, its uuid is withdrawn at once, but the signal about it waits for
    // the next turn of the clock, so listeners run after the socket's handler has finished.
    void inspectorDisappearsAfterHandler()
    {
        const QString uuid = manager()->getPluginUUID();
        QSignalSpy gone(server(), &KVPluginServer::sigPropertyInspectorDidDisappear);
        QSignalSpy inspectors(server(), &KVPluginServer::sigRegisterPropertyInspector);
        {
            Peer peer;
            QVERIFY(peer.open());
            peer.send(registerMessage(uuid, "registerPropertyInspector"));
            QTRY_COMPARE(inspectors.count(), 1);
            peer.socket.close();
        }
        QTRY_VERIFY(!manager()->getAllRegisterUUID().contains(uuid));
        QVERIFY(!gone.contains(QVariantList{uuid}));
        // No time needs to pass; the put-off step is due immediately and just waits for the clock
        // to be served.
        clock.advance(0);
        QCOMPARE(gone.count(QVariantList{uuid}), 1);
    }

    void droppedPluginDependsOnSleep_data()
    {
        QTest::addColumn<bool>("sleeping");
        QTest::newRow("awake") << false;
        QTest::newRow("sleeping") << true;
    }

    // An awake server forgets a plugin that drops, in a second step after the disconnect. A
    // sleeping one keeps the record and clears its socket, so that the same process can return
    // after waking.
    void droppedPluginDependsOnSleep()
    {
        QFETCH(bool, sleeping);

        const QString uuid = launch();
        server()->setIsSleeping(sleeping);
        // Runs on every way out, including a failed check, so a failure here does not leave the
        // shared server asleep for later cases.
        const auto awake = qScopeGuard([this] { server()->setIsSleeping(false); });
        // Held by pointer so that the first client can be destroyed in mid-case, before the second
        // takes over its uuid.
        auto first = std::make_unique<Peer>();
        QVERIFY(first->open());
        first->send(registerMessage(uuid));
        QTRY_VERIFY(manager()->getPluginCode(uuid).webSocket);
        // The server's handler is connected first, so it has run when the spy sees the drop.
        QSignalSpy dropped(manager()->getPluginCode(uuid).webSocket, &QWebSocket::disconnected);
        first->socket.close();
        QTRY_COMPARE(dropped.count(), 1);
        first.reset();
        QVERIFY(manager()->getAllRegisterUUID().contains(uuid));
        // Right after the drop the two modes already differ: asleep the socket is cleared at once,
        // awake it stays in the record until the put-off removal.
        QCOMPARE(manager()->getPluginCode(uuid).webSocket == nullptr, sleeping);
        clock.advance(0);
        // The put-off step removes the record when awake. Asleep there is nothing to remove, and
        // the uuid stays valid.
        QCOMPARE(manager()->getAllRegisterUUID().contains(uuid), sleeping);
        if (!sleeping)
            return;

        // Woken up, the plugin comes back under its uuid on a new socket.
        Peer second;
        QVERIFY(second.open());
        second.send(registerMessage(uuid));
        QTRY_VERIFY(manager()->getPluginCode(uuid).webSocket);
        // Reaches the new socket, which shows that the record was tied to it and not just kept.
        server()->systemDidWakeUp(uuid);
        QTRY_COMPARE(second.frames, QStringList{R"({"event":"systemDidWakeUp"})"});
    }

    void messageSizeLimit_data()
    {
        QTest::addColumn<qsizetype>("pictureSize");
        QTest::addColumn<int>("frameSize"); // 0: the whole message in one frame
        QTest::addColumn<bool>("accepted");

        // Taken from the server's own constant, so the rows move along if the limit is changed.
        const qsizetype limit = qsizetype(KVPluginServer::maxMessageSize);
        // The 1024 bytes left over are room for the JSON around the picture. A picture as large as
        // the limit itself, as in the later rows, is pushed over by that same wrapping.
        QTest::newRow("large picture in one frame") << limit - 1024 << 0 << true;
        // With frames of 1 MiB the size of the whole message is tested, which the server has to
        // add up over its fragments.
        QTest::newRow("large picture in fragments") << limit - 1024 << 1024 * 1024 << true;
        QTest::newRow("one frame over the limit") << limit << 0 << false;
        QTest::newRow("fragments over the limit") << limit << 1024 * 1024 << false;
        QTest::newRow("one frame of four times the limit") << 4 * limit << 0 << false;
    }

    // A message beyond the limit closes the connection with 1009 instead of
    // being gathered in memory; the largest legitimate one still arrives.
    void messageSizeLimit()
    {
        QFETCH(qsizetype, pictureSize);
        QFETCH(int, frameSize);
        QFETCH(bool, accepted);

        const QString uuid = launch("pictures.quavenPlugin");
        Peer peer;
        QVERIFY(peer.open());
        peer.send(registerMessage(uuid));
        QTRY_VERIFY(manager()->getPluginCode(uuid).webSocket);
        // Zero leaves the socket's own frame size in place.
        if (frameSize > 0)
            peer.socket.setOutgoingFrameSize(quint64(frameSize));

        // sigSetImage comes after the complete message has been read, so its absence shows that
        // nothing of an oversized picture was used.
        QSignalSpy images(server(), &KVPluginServer::sigSetImage);
        const QString picture = pictureUri(pictureSize);
        peer.socket.sendTextMessage(
            QString(R"({"event":"setImage","context":"%1","payload":{"image":"%2"}})").arg(uuid, picture));
        if (accepted) {
            // A longer wait than elsewhere, as megabytes have to pass through both ends in one
            // event loop.
            QTRY_COMPARE_WITH_TIMEOUT(images.count(), 1, 20000);
            // Compared in full, because a picture cut short or joined in the wrong order would
            // still cause the signal.
            QCOMPARE(images.at(0).at(1).toString(), picture);
            QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(peer.socket.state(), QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(peer.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QVERIFY(images.isEmpty());
    }

    // Small frames leave at once: accepted sockets do not wait to coalesce.
    void acceptedSocketsSendWithoutDelay()
    {
        const QString uuid = launch();
        Peer peer;
        QVERIFY(peer.open());
        peer.send(registerMessage(uuid));
        // The server must have accepted the connection before its descriptor can be searched for.
        QTRY_VERIFY(manager()->getPluginCode(uuid).webSocket);
        // The server's end of the connection: its peer is the client's port.
        int noDelay = -1;
        // Lists the descriptors of this process, as Linux shows them. Entries for sockets are
        // links with no file behind them, and QDir leaves those out unless System is given.
        const QStringList descriptors = QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        for (const QString &name : descriptors) {
            const int descriptor = name.toInt();
            sockaddr_in local{};
            sockaddr_in remote{};
            socklen_t localLength = sizeof(local);
            socklen_t remoteLength = sizeof(remote);
            // Files fail at the first call and the listening socket, which has no peer, at the
            // second. Both ends of the connection are in this process, so the ports decide: the
            // server's end has the server port as its local one, the client's end has it as the
            // remote one. Addresses hold ports in network byte order, hence ntohs.
            if (::getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
                ::getpeername(descriptor, reinterpret_cast<sockaddr *>(&remote), &remoteLength) != 0 ||
                local.sin_family != AF_INET || ntohs(local.sin_port) != server()->getServerPort() ||
                ntohs(remote.sin_port) != peer.socket.localPort())
                continue;
            int value = 0;
            socklen_t length = sizeof(value);
            QCOMPARE(::getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
            noDelay = value;
        }
        QVERIFY(noDelay > 0);
    }

    // The rows go through the kinds of character that JSON or UTF-8 treats differently. Whatever
    // Qt's own document writer makes of them is taken as correct.
    void eventTextReadsAsTheDocumentWriter_data()
    {
        QTest::addColumn<QString>("text");

        QTest::newRow("plain") << "Hello";
        QTest::newRow("empty") << "";
        // Ends in a backslash: left unescaped, it would swallow the closing quote of the JSON
        // string.
        QTest::newRow("quotes and backslashes") << R"(say "hi" \ C:\dir\)";
        QTest::newRow("named escapes") << "a\bb\fc\nd\re\tf";
        QTest::newRow("other controls") << QString("\x01\x1f") + QChar(0) + QChar(0x7f) + "/";
        QTest::newRow("two and three bytes") << QString::fromUtf8("caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97 \xe2\x80\xa8");
        // A character that takes two UTF-16 units, which have to be joined before they are
        // encoded.
        QTest::newRow("pair") << QString::fromUtf8("key \xf0\x9f\x94\x91");
        // Half of such a pair has no valid UTF-8 form, so the encoder needs a rule for it, here
        // and in the next row.
        QTest::newRow("stray high") << QString("a") + QChar(0xd83d) + "b";
        QTest::newRow("stray low") << QString("a") + QChar(0xdd11);
    }

    void eventTextReadsAsTheDocumentWriter()
    {
        QFETCH(QString, text);

        // The text appears inside a settings object too, so a value written through object() is
        // covered along with those written directly.
        const QJsonObject settings{{"k", text}, {"n", 1.5}};
        const QByteArray written = KVEventText()
                                       .text(QLatin1String("t"), text)
                                       .number(QLatin1String("n"), -7)
                                       .flag(QLatin1String("f"), false)
                                       .object(QLatin1String("o"), settings)
                                       .coordinates(QLatin1String("c"), 3, 4)
                                       .nested(QLatin1String("p"), KVEventText().text(QLatin1String("x"), text))
                                       .toUtf8();
        // Pieced together, because a QJsonObject would sort the keys while the builder keeps the
        // order of the calls. The writer's {"t":"Hello"} loses its first and last character and
        // becomes "t":"Hello", which then fits between the other fields.
        const QByteArray expected =
            '{' + QJsonDocument(QJsonObject{{"t", text}}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
            R"(,"n":-7,"f":false,"o":)" + QJsonDocument(settings).toJson(QJsonDocument::Compact) +
            R"(,"c":{"column":3,"row":4},"p":)" +
            QJsonDocument(QJsonObject{{"x", text}}).toJson(QJsonDocument::Compact) + '}';
        QCOMPARE(written, expected);
    }

    // The uuid is all a plugin needs to register: log lines show only its start.
    void uuidsAreMaskedInTheLog()
    {
        // Fresh uuids, so the counts below cannot pick up lines from earlier cases although the
        // kept log covers the whole run.
        const QString uuid = launch("masked.quavenPlugin");
        const QString inspectorUuid = manager()->getPluginUUID();
        {
            Peer plugin;
            QVERIFY(plugin.open());
            plugin.send(registerMessage(uuid));
            Peer inspector;
            QVERIFY(inspector.open());
            inspector.send(registerMessage(inspectorUuid, "registerPropertyInspector"));
            // Both must be registered before they are closed, or the drops would be logged without
            // a uuid and prove nothing.
            QTRY_VERIFY(manager()->getPluginCode(uuid).webSocket && manager()->getPluginCode(inspectorUuid).webSocket);
            // Watches the server's ends, since it is their drop that gets logged; the clients' own
            // sockets could report it earlier.
            QSignalSpy pluginDropped(manager()->getPluginCode(uuid).webSocket, &QWebSocket::disconnected);
            QSignalSpy inspectorDropped(manager()->getPluginCode(inspectorUuid).webSocket, &QWebSocket::disconnected);
            plugin.socket.close();
            inspector.socket.close();
            QTRY_VERIFY(!pluginDropped.isEmpty() && !inspectorDropped.isEmpty());
        }
        // Lets the removal of both records run, so whatever it logs is included in the counts.
        clock.advance(0);
        QCOMPARE(loggedCount(QString("Plugin %1 masked.quavenPlugin is now connected").arg(KVLogMask::secret(uuid))), 1);
        QCOMPARE(loggedCount(QString("Plugin %1 masked.quavenPlugin is now disconnected").arg(KVLogMask::secret(uuid))), 1);
        // The two spaces surround an empty plugin name: an inspector has no record that could
        // supply one.
        QCOMPARE(loggedCount(QString("Property inspector %1  is now connected").arg(KVLogMask::secret(inspectorUuid))), 1);
        QCOMPARE(loggedCount(QString("Property inspector %1  is now disconnected").arg(KVLogMask::secret(inspectorUuid))), 1);
        QCOMPARE(loggedCount(uuid), 0);
        QCOMPARE(loggedCount(inspectorUuid), 0);
        // Not even the first five characters may appear in any line, so the masked form has to
        // show fewer than that.
        QCOMPARE(loggedCount(uuid.left(5)), 0);
    }

    void strangersAreLoggedOnceASecond_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("line");

        // With uuid and name both empty, three spaces stand between "Plugin" and "is". Drops of
        // registered plugins do not match that.
        QTest::newRow("unregistered drops") << QString()
                                            << QString("Plugin %1 %2 is now disconnected").arg(QString(), QString());
        QTest::newRow("refused web pages") << "https://example.com" << "Refused a connection from origin";
    }

    void strangersAreLoggedOnceASecond()
    {
        QFETCH(QString, origin);
        QFETCH(QString, line);

        // Ends any quiet second begun by an earlier case, so that the first stranger here is
        // logged again.
        clock.advance(1000);
        // Connects and drops its clients one after another, each awaited until it is fully closed.
        auto crowd = [&](int count) {
            for (int i = 0; i < count; ++i) {
                Peer peer(origin);
                peer.socket.open(QUrl(QString("ws://127.0.0.1:%1").arg(server()->getServerPort())));
                // A refused client may be closed before this looks at it, so its close code is
                // accepted in place of the connected state.
                QTRY_VERIFY(peer.socket.state() == QAbstractSocket::ConnectedState ||
                            peer.socket.closeCode() == QWebSocketProtocol::CloseCodePolicyViolated);
                peer.socket.close();
                QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
            }
            // The server has handled the last of them once a newcomer is served.
            Peer probe;
            // Has no origin and gets registered by sync(), so its own drop is logged with a uuid
            // and does not add to the lines counted.
            QVERIFY(probe.open());
            QVERIFY(sync(probe));
        };
        // Of 20 clients the first is logged and the other 19 are only counted.
        const QString summary = "(19 more like it left out)";
        // The log covers the whole run, so the case works with the difference from these two
        // starting values.
        const int before = loggedCount(line);
        const int summaries = loggedCount(summary);
        crowd(20);
        // The count of the ones left out is not logged yet; it comes along with the next line that
        // is let through.
        QCOMPARE(loggedCount(line) - before, 1);
        clock.advance(1000);
        crowd(1);
        // After a second one more client is enough for a second line, and the total left out is
        // reported exactly once.
        QCOMPARE(loggedCount(line) - before, 2);
        QCOMPARE(loggedCount(summary) - summaries, 1);
    }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs its
// meta-object code compiled together with it.
KV_TEST_MAIN(TestPluginServer)

#include "tst_pluginserver.moc"
