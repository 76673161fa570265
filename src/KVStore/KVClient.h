#pragma once

#include <QAbstractSocket>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QWebSocket>

// A WebSocket client of a local service: answers the service's "hello"
// (challenge and salt) with the authentication derived from the service
// password, which is kept in the keychain under "KeyvaneLocalService".
// Without a stored password a hello is logged and not answered.
class KVClient : public QObject
{
    Q_OBJECT

public:
    static const QString passwordKey;

    explicit KVClient(QObject *parent = nullptr);
    ~KVClient() override;

    void setServiceHost(const QString &host) { m_serviceHost = host; }
    void setServicePort(quint16 port) { m_servicePort = port; }
    QString serviceHost() const { return m_serviceHost; }
    quint16 servicePort() const { return m_servicePort; }

    void connectToServer();
    void handleHello(const QJsonObject &message);

    // The answer to a hello: Base64(SHA-256(Base64(SHA-256(password + salt)) + challenge)).
    static QString authentication(const QString &password, const QString &salt, const QString &challenge);

public slots:
    void onConnectStateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void onTextMessage(const QString &message);
    void onBinaryMessage(const QByteArray &message);

private:
    QWebSocket *m_clientSocket;
    QString m_serviceHost = QStringLiteral("127.0.0.1");
    quint16 m_servicePort = 24116;
    QString m_servicePassword;
};
