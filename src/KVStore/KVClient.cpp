/*
 * Connects to a local WebSocket service and proves knowledge of a shared password without sending
 * it. connectToServer() opens the socket; a text frame then passes through onTextMessage(), which
 * hands a "hello" to handleHello(), and that sends back a hash built from the stored password and
 * the frame's salt and challenge. Other events, binary frames and socket errors cause no action
 * here.
 */
#include "KVStore/KVClient.h"

#include "KVLibrary/KVController.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QUrl>

const QString KVClient::passwordKey = QStringLiteral("KeyvaneLocalService");

KVClient::KVClient(QObject *parent)
    : QObject(parent), m_clientSocket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    connect(m_clientSocket, &QWebSocket::stateChanged, this, &KVClient::onConnectStateChanged);
    connect(m_clientSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &KVClient::onError);
    connect(m_clientSocket, &QWebSocket::textMessageReceived, this, &KVClient::onTextMessage);
    connect(m_clientSocket, &QWebSocket::binaryMessageReceived, this, &KVClient::onBinaryMessage);
}

KVClient::~KVClient() = default;

void KVClient::connectToServer()
{
    m_clientSocket->open(QUrl(QStringLiteral("ws://%1:%2").arg(m_serviceHost).arg(m_servicePort)));
}

QString KVClient::authentication(const QString &password, const QString &salt, const QString &challenge)
{
    // The second hash takes the Base64 text of the first digest (44 characters for 32 bytes), not
    // the raw bytes. Both sides must agree on this and on the order password, salt, challenge, or
    // the answers differ.
    const QByteArray secret =
        QCryptographicHash::hash(password.toUtf8() + salt.toUtf8(), QCryptographicHash::Sha256).toBase64();
    return QString::fromLatin1(
        QCryptographicHash::hash(secret + challenge.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

void KVClient::handleHello(const QJsonObject &message)
{
    if (!m_clientSocket) {
        qCritical() << "Websocket 没有初始化！";
        return;
    }
    // This method is public and can be called without a connection, when no reply could be sent.
    if (m_clientSocket->state() != QAbstractSocket::ConnectedState) {
        qCritical() << "Websocket 没有连接到服务器！";
        return;
    }
    bool found = false;
    // Read anew for each hello, so a password stored after the client was created is picked up.
    m_servicePassword = KVController::instance()->readKey(passwordKey, &found);
    if (!found || m_servicePassword.isEmpty()) {
        qWarning() << "No password for the local service is stored; its hello is not answered";
        return;
    }
    const QJsonObject auth = message.value("payload").toObject().value("authentication").toObject();
    const QString answer =
        authentication(m_servicePassword, auth.value("salt").toString(), auth.value("challenge").toString());
    const QJsonObject reply{{"event", "hello"}, {"payload", QJsonObject{{"authentication", answer}}}};
    m_clientSocket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

void KVClient::onConnectStateChanged(QAbstractSocket::SocketState state)
{
    Q_UNUSED(state)
}

void KVClient::onError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
}

void KVClient::onTextMessage(const QString &message)
{
    if (message.isEmpty())
        return;
    // Text that is no JSON object gives an empty object, hence an empty event, and the frame is
    // ignored.
    const QJsonObject frame = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString event = frame.value("event").toString();
    if (event == QLatin1String("hello"))
        handleHello(frame);
}

void KVClient::onBinaryMessage(const QByteArray &message)
{
    Q_UNUSED(message)
}
