/*
 * Runs the client side of an OBS Studio WebSocket session: it opens the link, answers the login
 * handshake, sends request frames and sorts incoming text by op code. The server's Hello makes
 * handleHello send Identify, and Identified then leads to sigHelloFinished. Later events and
 * responses go to handleEvents and handleRequestResponse. Host and port must be set before
 * connecting, the password before Hello arrives. A disconnect schedules a reconnect, and whether
 * it goes ahead is decided when the timer fires.
 */
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebSocket>

namespace {

const int kReconnectMs = 5000;

const QString kNotInitialised = QStringLiteral("Websocket 没有初始化！");
const QString kNotConnected = QStringLiteral("Websocket 没有连接到服务器！");

QString base64Sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64());
}

} // namespace

OBSWebSocketClient::OBSWebSocketClient(QObject *parent)
    : QObject(parent), webSocket(new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr))
{
    // A message may arrive in several frames, so the single frame and the whole message are both
    // limited.
    webSocket->setMaxAllowedIncomingFrameSize(quint64(MaxIncomingMessageSize));
    webSocket->setMaxAllowedIncomingMessageSize(quint64(MaxIncomingMessageSize));
    connect(webSocket, &QWebSocket::stateChanged, this, &OBSWebSocketClient::onConnectStateChanged);
    connect(webSocket, &QWebSocket::connected, this, &OBSWebSocketClient::onConnected);
    connect(webSocket, &QWebSocket::disconnected, this, &OBSWebSocketClient::onDisconnected);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(webSocket, &QWebSocket::errorOccurred, this, &OBSWebSocketClient::onError);
#else
    connect(webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &OBSWebSocketClient::onError);
#endif
    connect(webSocket, &QWebSocket::textMessageReceived, this, &OBSWebSocketClient::onTextMessage);
    connect(webSocket, &QWebSocket::binaryMessageReceived, this, &OBSWebSocketClient::onBinaryMessage);
}

OBSWebSocketClient::~OBSWebSocketClient()
{
    // Set before abort, which can raise disconnected and so call onDisconnected; the reconnect
    // callback tests this flag.
    isClosing = true;
    if (webSocket) {
        webSocket->abort();
        delete webSocket;
        webSocket = nullptr;
    }
}

void OBSWebSocketClient::setWebSocketServerHost(const QString &host)
{
    serverHost = host;
}

QString OBSWebSocketClient::getWebSocketServerHost() const
{
    return serverHost;
}

void OBSWebSocketClient::setWebSocketServerPort(unsigned short port)
{
    serverPort = port;
}

unsigned short OBSWebSocketClient::getWebSocketServerPort() const
{
    return serverPort;
}

void OBSWebSocketClient::setWebSocketServerPassword(const QString &password)
{
    serverPassword = password;
}

QString OBSWebSocketClient::getWebSocketServerPassword() const
{
    return serverPassword;
}

void OBSWebSocketClient::enableReconnect(bool enabled)
{
    reconnectEnabled = enabled;
}

// True as soon as the socket is open, which is before the handshake has ended; sigHelloFinished
// marks that point.
bool OBSWebSocketClient::isConnected() const
{
    return webSocket && webSocket->state() == QAbstractSocket::ConnectedState;
}

void OBSWebSocketClient::connectToOBSStudioWebSocketServer()
{
    if (!webSocket) {
        qCritical().noquote() << kNotInitialised;
        return;
    }
    const QAbstractSocket::SocketState state = webSocket->state();
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState) {
        qCritical().noquote() << QStringLiteral("已连接到 OBS Studio WebSocket 服务器，请勿重复连接！");
        return;
    }
    if (serverHost.isEmpty()) {
        qCritical().noquote() << QStringLiteral("OBS Studio WebSocket 服务器地址不能为空！");
        return;
    }
    if (serverPort == 0) {
        qCritical().noquote() << QStringLiteral("OBS Studio WebSocket 服务器端口不能小于零！");
        return;
    }
    webSocket->open(QUrl(QStringLiteral("ws://%1:%2").arg(serverHost).arg(serverPort), QUrl::TolerantMode));
}

void OBSWebSocketClient::disconnectFromOBSStudioWebSocketServer()
{
    if (!webSocket) {
        qCritical().noquote() << kNotInitialised;
        return;
    }
    // Drops the link at once, without a closing handshake. onDisconnected still schedules a
    // reconnect, so a caller who wants to stay offline must also turn reconnect off.
    webSocket->abort();
}

// Makes 32 random letters and digits in groups of 8-4-4-4-12, 36 characters with the hyphens. The
// characters are not limited to hex digits.
QString OBSWebSocketClient::createMessageUUID()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(36);
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += QLatin1Char('-');
        // Scales a 32-bit random number to an index from 0 to 61: 2147483648 times 62, shifted
        // right by 32, gives 31, the letter f. The product needs more than 32 bits, hence quint64.
        const quint64 v = QRandomGenerator::global()->generate();
        id += QLatin1Char(alphabet[(v * 62) >> 32]);
    }
    return id;
}

// Returns the id passed in, so the caller can match it with the id in the response. When the
// socket is missing or not connected, nothing is sent and the result is empty.
QString OBSWebSocketClient::sendRequest(OBSWebSocketOpCode::OBSWebSocketOpCode op, QString requestType,
                                        QJsonObject requestData, QString requestId)
{
    if (!webSocket) {
        qCritical().noquote() << kNotInitialised;
        return QString();
    }
    if (webSocket->state() != QAbstractSocket::ConnectedState) {
        qCritical().noquote() << kNotConnected;
        return QString();
    }
    QJsonObject d;
    if (op == OBSWebSocketOpCode::Request) {
        d.insert(QStringLiteral("requestType"), requestType);
        d.insert(QStringLiteral("requestId"), requestId);
        d.insert(QStringLiteral("requestData"), requestData);
    } else {
        if (op == OBSWebSocketOpCode::RequestBatch)
            d.insert(QStringLiteral("requestId"), requestId);
        // For these op codes the fields sit directly in d. A requestId key in requestData would
        // replace the one inserted above, since insert overwrites.
        for (auto it = requestData.constBegin(); it != requestData.constEnd(); ++it)
            d.insert(it.key(), it.value());
    }
    const QJsonObject frame{{QStringLiteral("op"), int(op)}, {QStringLiteral("d"), d}};
    webSocket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return requestId;
}

QString OBSWebSocketClient::sendRequest(QString requestType, QJsonObject requestData, QString requestId)
{
    return sendRequest(OBSWebSocketOpCode::Request, requestType, requestData, requestId);
}

void OBSWebSocketClient::onConnectStateChanged(QAbstractSocket::SocketState) {}

void OBSWebSocketClient::onConnected()
{
    emit sigConnectStateChanged(true);
}

void OBSWebSocketClient::onDisconnected()
{
    emit sigConnectStateChanged(false);
    // While the version is below zero no successful handshake is on record, so the drop is also
    // reported as a failure to connect.
    if (negotiatedRpcVersion < 0) {
        emit sigError(LanguageUtilities::instance()->getTranslation(
            QStringLiteral("FaildToConnectOBS"), QStringLiteral("无法连接到 OBS Studio，请输入正确的服务器信息")));
    }
    // The conditions are read when the timer fires, so turning reconnect off during the 5-second
    // wait still stops the attempt, and a link that is already back is left alone.
    KVClock::singleShot(kReconnectMs, this, [this] {
        if (!isClosing && reconnectEnabled && !isConnected())
            connectToOBSStudioWebSocketServer();
    });
}

void OBSWebSocketClient::onError(QAbstractSocket::SocketError) {}

void OBSWebSocketClient::onBinaryMessage(QByteArray) {}

void OBSWebSocketClient::onTextMessage(QString message)
{
    if (message.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return;
    const QJsonValue opValue = document.object().value(QStringLiteral("op"));
    // Without this test a missing op would convert to 0, which is Hello, and start a handshake.
    if (!opValue.isDouble())
        return;
    const quint8 op = quint8(opValue.toInt());
    // Parsed once: a message may be as large as the receive limit.
    const QJsonObject d = document.object().value(QStringLiteral("d")).toObject();
    switch (op) {
    case OBSWebSocketOpCode::Hello:
        handleHello(d);
        break;
    case OBSWebSocketOpCode::Identified:
        // Zero or more tells onDisconnected that the login worked. A missing field gives 0, so it
        // counts as success too.
        negotiatedRpcVersion = d.value(QStringLiteral("negotiatedRpcVersion")).toInt(0);
        // Queued, so listeners run from the event loop after this handler has returned.
        QMetaObject::invokeMethod(this, &OBSWebSocketClient::sigHelloFinished, Qt::QueuedConnection);
        break;
    case OBSWebSocketOpCode::Event:
        handleEvents(d);
        break;
    case OBSWebSocketOpCode::Request:
    case OBSWebSocketOpCode::RequestResponse:
        handleRequestResponse(message);
        break;
    default:
        break;
    }
}

void OBSWebSocketClient::handleHello(const QJsonObject &d)
{
    if (!webSocket) {
        qCritical().noquote() << kNotInitialised;
        return;
    }
    if (webSocket->state() != QAbstractSocket::ConnectedState) {
        qCritical().noquote() << kNotConnected;
        return;
    }
    const int rpcVersion = d.value(QStringLiteral("rpcVersion")).toInt(0);
    const QJsonObject authentication = d.value(QStringLiteral("authentication")).toObject();
    const QString challenge = authentication.value(QStringLiteral("challenge")).toString();
    const QString salt = authentication.value(QStringLiteral("salt")).toString();
    // Password then salt are hashed to the secret; the secret's Base64 text, not its raw bytes,
    // then goes before the challenge into the second hash. The server does the same sum, so any
    // other order or encoding makes the login fail.
    const QString secret = base64Sha256(serverPassword.toUtf8() + salt.toUtf8());
    const QString answer = base64Sha256(secret.toUtf8() + challenge.toUtf8());
    sendRequest(OBSWebSocketOpCode::Identify, QString(),
                QJsonObject{{QStringLiteral("rpcVersion"), rpcVersion}, {QStringLiteral("authentication"), answer}},
                QString());
}
