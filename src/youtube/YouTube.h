#pragma once

#include "youtube/O2.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class O2Google;
class QNetworkAccessManager;

// Google sign-in and the two live-stream key actions: the concurrent viewer
// count of the signed-in user's live broadcast, and a live-chat message.
// Every outcome leaves as a signal carrying a text for display. Only the
// newest request's replies are acted on.
//
// Addresses and the application's identity are settings:
// "KeyvaneServices/GoogleApiUrl", "KeyvaneServices/YouTubeApiUrl",
// "KeyvaneYouTube/ClientId", "KeyvaneYouTube/ClientSecret" and
// "KeyvaneYouTube/ReplyPort".
class YouTube : public QObject
{
    Q_OBJECT
public:
    explicit YouTube(QObject *parent = nullptr);
    ~YouTube() override;

    bool getLinkedStatus() const;
    QString getEmail() const;

public slots:
    void doOAuth(O2::GrantFlow grantFlowType);
    void logoutCurrentAccount();
    void handleAuthenticationRequiredError();
    void getGoogleUserInformation();
    void getViewersCounts(QString video_id = QString());
    void sendChatMessage(QString live_chat_id = QString(), QString message = QString());
    void getYouTubeUserInformation();
    void getUserChannelInfo();
    void getLiveBroadcasts();

signals:
    void linkingFailed();
    void linkingSucceeded();
    void extraTokensReady(QVariantMap extraTokens);
    void updateLoginStatus(QString status);
    void updateViewersCounts(QString counts);
    void updateGetViewersCountsRequestResult(QString result);
    void updateSendChatMessageRequestResult(QString result);
    // A running viewer-count request was replaced by a newer request of
    // another kind; it reports nothing more.
    void getViewersCountsRequestSuperseded();
    void sigGetGoogleInformationFinished(bool, QNetworkReply::NetworkError, QByteArray);
    void sigGetYouTubeInformationFinished(bool, QNetworkReply::NetworkError, QByteArray);
    void sigGetChannelInfoFinished(bool, QNetworkReply::NetworkError, QByteArray);
    void sigGetLiveBroadcastsFinished(bool, QNetworkReply::NetworkError, QByteArray);
    void sigGetViewersCountsFinished(bool, QNetworkReply::NetworkError, QByteArray);
    void sigSendChatMessageFinished(bool, QNetworkReply::NetworkError, QByteArray);

private slots:
    void onLinkedChanged();
    void onLinkingSucceeded();
    void onOpenBrowser(QUrl url);
    void onCloseBrowser();
    void onGetGoogleInformationFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);
    void onGetYouTubeInformationFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);
    void onGetChannelInfoFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);
    void onGetLiveBroadcastsFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);
    void onStartGetViewersCounts(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);
    void onGetViewersCountsFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);
    void onStartSendChatMessage(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);
    void onSendChatMessageFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData);

private:
    using Handler = void (YouTube::*)(int, QNetworkReply::NetworkError, QByteArray);
    // The texts of one request kind and where they go.
    struct Screening
    {
        QString errorText;
        QString rejectionText;
        QString emptyText;
        std::function<void(const QString &)> report;
    };

    QUrl apiUrl(const QString &settingKey, const QString &path, const QString &query) const;
    void sendRequest(const QUrl &url, Handler handler, bool viewersStep, const QByteArray *postData = nullptr);
    bool requireLink();
    // The reply's object, or an empty one after the failure was reported.
    QJsonObject screen(QNetworkReply::NetworkError error, const QByteArray &replyData, const Screening &screening);
    // The first broadcast when it is live; an empty object otherwise.
    static QJsonObject liveBroadcast(const QJsonObject &reply);
    void endViewersCounts(const QString &result);

    O2Google *authenticator = nullptr;
    int currentRequestId = 0;
    QString email;
    QString pendingChatMessage;
    QNetworkAccessManager *m_manager = nullptr;
    bool m_viewersCountsRunning = false;
};
