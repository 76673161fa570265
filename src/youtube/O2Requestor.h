#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

class KVTimer;
class O2;
class QNetworkAccessManager;

// Sends one authorised request at a time. The access token travels only in
// the "Authorization" header, made from the format set with
// setAccessTokenInAuthenticationHTTPHeaderFormat(). A 401 answer renews the
// token once and repeats the request; a reply late past the time-out ends
// the request with TimeoutError. Every request ends with exactly one
// finished(), under an id drawn from one counter for the whole process.
class O2Requestor : public QObject
{
    Q_OBJECT
public:
    O2Requestor(QNetworkAccessManager *manager, O2 *authenticator, QObject *parent = nullptr);
    ~O2Requestor() override;

    void setAccessTokenInAuthenticationHTTPHeaderFormat(const QString &format);

    // The request's id, or -1 while another request of this requestor runs.
    int get(const QNetworkRequest &request, int timeout = 60 * 1000);
    int post(const QNetworkRequest &request, const QByteArray &data, int timeout = 60 * 1000);

signals:
    void finished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);

private:
    int start(const QNetworkRequest &request, QNetworkAccessManager::Operation operation, const QByteArray &data,
              int timeout);
    void send();
    void onReplyFinished();
    void onRefreshFinished(QNetworkReply::NetworkError error);
    void onTimeout();
    void finish(QNetworkReply::NetworkError error, const QByteArray &data);
    void dropReply();

    QNetworkAccessManager *m_manager;
    QPointer<O2> m_authenticator;
    QString m_headerFormat;
    KVTimer *m_timer;
    QPointer<QNetworkReply> m_reply;
    QNetworkRequest m_request;
    QNetworkAccessManager::Operation m_operation = QNetworkAccessManager::GetOperation;
    QByteArray m_data;
    int m_id = -1;
    int m_timeout = 0;
    bool m_busy = false;
    bool m_renewed = false;
    bool m_renewing = false;
};
