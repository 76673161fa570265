#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class KVTimer;
class O0SettingsStore;
class QNetworkAccessManager;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

// OAuth 2 sign-in in the system browser (authorisation-code flow with PKCE
// and a state check) and token renewal. The browser's redirect is received
// by a reply server on 127.0.0.1 that listens only while a sign-in waits
// for it. Tokens are kept in the settings store handed in with setStore().
class O2 : public QObject
{
    Q_OBJECT
public:
    enum GrantFlow {
        GrantFlowAuthorizationCode,
        GrantFlowImplicit,
        GrantFlowResourceOwnerPasswordCredentials,
    };
    Q_ENUM(GrantFlow)

    explicit O2(QObject *parent = nullptr);
    ~O2() override;

    QString clientId() const;
    void setClientId(const QString &clientId);
    QString clientSecret() const;
    void setClientSecret(const QString &clientSecret);
    int localPort() const;
    void setLocalPort(int port);
    QString scope() const;
    void setScope(const QString &scope);
    QUrl requestUrl() const;
    void setRequestUrl(const QUrl &url);
    QUrl tokenUrl() const;
    void setTokenUrl(const QUrl &url);
    GrantFlow grantFlow() const;
    void setGrantFlow(GrantFlow flow);
    // Parameters added to the authorisation request.
    QVariantMap extraRequestParams() const;
    void setExtraRequestParams(const QVariantMap &params);
    // Takes ownership of the store.
    void setStore(O0SettingsStore *store);
    O0SettingsStore *store() const;

    bool linked() const;
    QString token() const;
    QString refreshToken() const;
    // Seconds since the epoch; 0 when unknown.
    qint64 expires() const;
    QVariantMap extraTokens() const;

public slots:
    // Opens the browser at the authorisation address; linkingSucceeded()
    // or linkingFailed() follows.
    void link();
    // Forgets every token.
    void unlink();
    // Renews the access token; linkingSucceeded() and refreshFinished()
    // follow. A failed renewal unlinks.
    void refresh();
    // The same renewal, announced only by refreshFinished(): for a request
    // that was refused and waits to be repeated.
    void renew();

signals:
    void linkedChanged();
    void linkingFailed();
    void linkingSucceeded();
    void openBrowser(const QUrl &url);
    void closeBrowser();
    void refreshFinished(QNetworkReply::NetworkError error);

private:
    enum class Stage { Idle, Linking, Refreshing };

    QOAuth2AuthorizationCodeFlow *makeFlow();
    void onCallback(const QVariantMap &values);
    void onTokenReplyFinished(QNetworkReply *reply);
    void checkGranted();
    void storeTokens(bool keepRefreshToken);
    void finish(bool ok, QNetworkReply::NetworkError error);
    void startRenewal(bool announce);
    void onTokenTimeout();
    void stopReplyServer();
    void abandonFlow();
    QString stored(const QString &key) const;
    void setLinked(bool linked);

    QString m_clientId;
    QString m_clientSecret;
    int m_localPort = 0;
    QString m_scope;
    QUrl m_requestUrl;
    QUrl m_tokenUrl;
    GrantFlow m_grantFlow = GrantFlowAuthorizationCode;
    QVariantMap m_extraRequestParams;
    O0SettingsStore *m_store = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    // Bounds each token request, so a silent token service cannot hold a
    // sign-in or renewal open for good.
    KVTimer *m_tokenTimer = nullptr;
    QPointer<QOAuth2AuthorizationCodeFlow> m_flow;
    QPointer<QOAuthHttpServerReplyHandler> m_replyServer;
    QString m_codeVerifier;
    Stage m_stage = Stage::Idle;
    bool m_tokenRequestPending = false;
    bool m_announceRenewal = false;
};
