#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>

// Sends one request to the account service and hands the answer back by
// signal. The address is the service's base address (setting
// "KeyvaneServices/AccountServiceUrl"), "/interface" and the interface path.
// Every request gives up after 30 s without progress.
class KVHttpRequest : public QObject
{
    Q_OBJECT

public:
    explicit KVHttpRequest(QObject *parent = nullptr);
    ~KVHttpRequest() override;

    static QString accountServiceUrl();

    Q_INVOKABLE void getHttpRequest(const QString &interfaceAddress);
    Q_INVOKABLE void getHttpRequest(const QString &token, const QString &interfaceAddress);
    Q_INVOKABLE void postHttpRequest(const QString &token, const QString &interfaceAddress,
                                     const QString &requestType = QString(), const QString &protuctID = QString());
    Q_INVOKABLE void tmpGetHttpRequest(const QString &interfaceAddress, const QString &requestType,
                                       const QString &productID);

signals:
    void onHttpRequestReturn(QString interfaceAddress, QString requestType, QString protuctID, QString requestData);
    void onHttpRequestReturnError(QString interfaceAddress, QNetworkReply::NetworkError error, QString errorString);

private:
    enum class Method { Get, Post };
    void send(Method method, const QString &token, bool withToken, bool withLanguage);

    QNetworkAccessManager m_manager;
    QNetworkReply *m_reply = nullptr;
    QString m_interfaceAddress;
    QString m_requestType;
    QString m_productID;
};
