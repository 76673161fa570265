/*
 * Runs one sign-in or token renewal at a time on a Qt authorisation-code flow and keeps the tokens
 * in the settings store. link() and startRenewal() build a fresh flow and set m_stage; the outcome
 * comes back through the flow's signals, the network manager or the timer. The first outcome to
 * reach finish() sets the stage to Idle, which makes later ones of that attempt count for nothing.
 * The store, client details and addresses must be set before an attempt starts, because makeFlow()
 * copies them into the flow and tokens have nowhere to go without a store.
 */
#include "youtube/O2.h"

#include "KVCommon/src/KVTimer.h"
#include "youtube/O0SettingsStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QOAuthOobReplyHandler>
#include <QRandomGenerator>

namespace {

const int tokenRequestTimeoutMs = 3000;
const QString keyToken = QStringLiteral("token");
const QString keyRefreshToken = QStringLiteral("refresh_token");
const QString keyExpires = QStringLiteral("expires");
const QString keyExtraTokens = QStringLiteral("extra_tokens");
const QString keyLinked = QStringLiteral("linked");

// Base64 turns 3 bytes into 4 characters, so 24 bytes give 32 characters and 48 give 64, which
// lies within the 43 to 128 that PKCE allows for a verifier.
QByteArray randomUrlSafeText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *generator = QRandomGenerator::system();
    for (char &byte : raw)
        byte = char(generator->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

O2::O2(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_tokenTimer(new KVTimer(this))
{
    m_tokenTimer->setSingleShot(true);
    connect(m_tokenTimer, &KVTimer::timeout, this, &O2::onTokenTimeout);
    connect(m_manager, &QNetworkAccessManager::finished, this, &O2::onTokenReplyFinished);
}

O2::~O2()
{
    stopReplyServer();
}

QString O2::clientId() const { return m_clientId; }
void O2::setClientId(const QString &clientId) { m_clientId = clientId; }
QString O2::clientSecret() const { return m_clientSecret; }
void O2::setClientSecret(const QString &clientSecret) { m_clientSecret = clientSecret; }
int O2::localPort() const { return m_localPort; }
void O2::setLocalPort(int port) { m_localPort = port; }
QString O2::scope() const { return m_scope; }
void O2::setScope(const QString &scope) { m_scope = scope; }
QUrl O2::requestUrl() const { return m_requestUrl; }
void O2::setRequestUrl(const QUrl &url) { m_requestUrl = url; }
QUrl O2::tokenUrl() const { return m_tokenUrl; }
void O2::setTokenUrl(const QUrl &url) { m_tokenUrl = url; }
O2::GrantFlow O2::grantFlow() const { return m_grantFlow; }
void O2::setGrantFlow(GrantFlow flow) { m_grantFlow = flow; }
QVariantMap O2::extraRequestParams() const { return m_extraRequestParams; }
void O2::setExtraRequestParams(const QVariantMap &params) { m_extraRequestParams = params; }
O0SettingsStore *O2::store() const { return m_store; }

// Replacing the store deletes the former one and emits no linkedChanged(), even when the two
// differ in their linked state.
void O2::setStore(O0SettingsStore *store)
{
    // Handing in the same store again must stop here, or the delete below would destroy the object
    // that is then kept.
    if (m_store == store)
        return;
    delete m_store;
    m_store = store;
    if (m_store)
        m_store->setParent(this);
}

QString O2::stored(const QString &key) const
{
    // Without a store each value reads as empty, so linked() is false and expires() is 0.
    return m_store ? m_store->value(key) : QString();
}

bool O2::linked() const { return stored(keyLinked) == QLatin1String("1"); }
QString O2::token() const { return stored(keyToken); }
QString O2::refreshToken() const { return stored(keyRefreshToken); }
qint64 O2::expires() const { return stored(keyExpires).toLongLong(); }

QVariantMap O2::extraTokens() const
{
    return QJsonDocument::fromJson(stored(keyExtraTokens).toUtf8()).object().toVariantMap();
}

// Linking adds just the flag beside tokens that storeTokens() has already written, while unlinking
// clears the whole entry, tokens included. Unlinking when not linked still clears the entry but
// emits no linkedChanged().
void O2::setLinked(bool linked)
{
    const bool was = this->linked();
    if (m_store) {
        if (linked)
            m_store->setValue(keyLinked, QStringLiteral("1"));
        else
            m_store->clear();
    }
    if (was != linked)
        emit linkedChanged();
}

// A flow whose token request is on its way is kept until the end: the
// request's reply still reaches the flow's reply handler.
void O2::abandonFlow()
{
    stopReplyServer();
    // A flow with a pending request is only let go of here; being a child of this object, it is
    // deleted at the latest together with it.
    if (m_flow && !m_tokenRequestPending)
        m_flow->deleteLater();
    m_flow.clear();
    m_tokenRequestPending = false;
    m_codeVerifier.clear();
}

QOAuth2AuthorizationCodeFlow *O2::makeFlow()
{
    abandonFlow();
    auto *flow = new QOAuth2AuthorizationCodeFlow(m_manager, this);
    flow->setAuthorizationUrl(m_requestUrl);
    flow->setAccessTokenUrl(m_tokenUrl);
    flow->setClientIdentifier(m_clientId);
    flow->setClientIdentifierSharedKey(m_clientSecret);
    flow->setScope(m_scope);
    connect(flow, &QAbstractOAuth::statusChanged, this, [this, flow](QAbstractOAuth::Status status) {
        // An abandoned flow may still be alive and emit signals, so only the current one counts.
        // The tokens are stored before finish(), which clears the m_flow that storeTokens() reads
        // from.
        if (flow == m_flow && status == QAbstractOAuth::Status::Granted && m_stage != Stage::Idle) {
            storeTokens(m_stage == Stage::Refreshing);
            finish(true, QNetworkReply::NoError);
        }
    });
    connect(flow, &QAbstractOAuth2::error, this, [this, flow](const QString &error, const QString &, const QUrl &) {
        if (flow != m_flow || m_stage == Stage::Idle)
            return;
        qWarning().noquote() << "Sign-in refused by the token service:" << error;
        finish(false, QNetworkReply::AuthenticationRequiredError);
    });
    m_flow = flow;
    return flow;
}

void O2::link()
{
    if (m_grantFlow != GrantFlowAuthorizationCode) {
        qWarning() << "Sign-in: only the authorisation-code flow is offered";
        emit linkingFailed();
        return;
    }
    if (m_clientId.isEmpty() || m_clientSecret.isEmpty()) {
        qWarning() << "Sign-in: no client id or client secret is configured";
        emit linkingFailed();
        return;
    }
    // A sign-in that still waits is dropped and its server closed before the new server tries to
    // listen, since both use the same port.
    m_stage = Stage::Idle;
    abandonFlow();
    // Checked before the cast to quint16 below, which would turn 65536 into 0, and port 0 lets the
    // system pick a free port instead of the configured one.
    if (m_localPort <= 0 || m_localPort > 65535) {
        qWarning() << "Sign-in: invalid reply port" << m_localPort;
        emit linkingFailed();
        return;
    }
    auto *server = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), quint16(m_localPort), this);
    if (!server->isListening()) {
        qWarning() << "Sign-in: the reply server cannot listen on port" << m_localPort;
        delete server;
        emit linkingFailed();
        return;
    }
    QOAuth2AuthorizationCodeFlow *flow = makeFlow();
    server->setParent(flow);
    // Set only after makeFlow(), because the abandonFlow() inside it closes the server that
    // m_replyServer points to.
    m_replyServer = server;
    flow->setReplyHandler(server);
    flow->setState(QString::fromLatin1(randomUrlSafeText(24)));
    m_codeVerifier = QString::fromLatin1(randomUrlSafeText(48));
    // The browser request carries only the SHA-256 of the verifier, 32 bytes written as 43
    // characters. The verifier itself goes out with the token request, which proves that both come
    // from the same program.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(m_codeVerifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The function below works on copies, so a later setter, or abandonFlow() clearing
    // m_codeVerifier, does not alter a flow that is already running.
    const QVariantMap extra = m_extraRequestParams;
    const QString verifier = m_codeVerifier;
    flow->setModifyParametersFunction(
        [extra, challenge, verifier](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                // The extra parameters go in first, so one that is named like a PKCE parameter is
                // overwritten by the value computed here.
                for (auto it = extra.cbegin(); it != extra.cend(); ++it)
                    parameters->replace(it.key(), it.value());
                parameters->replace(QStringLiteral("code_challenge"), challenge);
                parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->replace(QStringLiteral("code_verifier"), verifier);
            }
        });
    connect(server, &QAbstractOAuthReplyHandler::callbackReceived, this, &O2::onCallback);
    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, &O2::openBrowser);
    // Set before grant(), because onCallback() ignores a redirect in any other stage.
    m_stage = Stage::Linking;
    flow->grant();
}

void O2::onCallback(const QVariantMap &values)
{
    if (m_stage != Stage::Linking || !m_flow)
        return;
    // One redirect ends the wait; the server goes as soon as it has answered.
    QMetaObject::invokeMethod(this, &O2::stopReplyServer, Qt::QueuedConnection);
    const QString state = values.value(QStringLiteral("state")).toString();
    // An error answer, a state other than the one sent or a missing code fails the sign-in before
    // the token timer is started.
    if (values.contains(QStringLiteral("error")) || state.isEmpty() || state != m_flow->state()
        || values.value(QStringLiteral("code")).toString().isEmpty()) {
        qWarning() << "Sign-in: the browser's redirect was refused";
        finish(false, QNetworkReply::AuthenticationRequiredError);
        return;
    }
    m_tokenRequestPending = true;
    // The time the user spends in the browser is not limited; the 3000 ms begin once the code has
    // arrived.
    m_tokenTimer->start(tokenRequestTimeoutMs);
}

void O2::refresh()
{
    startRenewal(true);
}

void O2::renew()
{
    startRenewal(false);
}

// A call during a running renewal joins it instead of sending a second request, and one announcing
// caller is enough: renew() followed by refresh() ends with both linkingSucceeded() and
// refreshFinished(), two calls of renew() with refreshFinished() alone.
void O2::startRenewal(bool announce)
{
    if (m_stage == Stage::Refreshing) {
        m_announceRenewal = m_announceRenewal || announce;
        return;
    }
    m_announceRenewal = announce;
    const QString refresh = refreshToken();
    // This failure is reported before the call returns, so callers must be ready for
    // refreshFinished() before they ask for a renewal.
    if (refresh.isEmpty()) {
        qWarning() << "Token renewal: no refresh token";
        unlink();
        emit refreshFinished(QNetworkReply::AuthenticationRequiredError);
        return;
    }
    stopReplyServer();
    abandonFlow();
    QOAuth2AuthorizationCodeFlow *flow = makeFlow();
    // A renewal involves no browser, so a handler without a server is enough to read the token
    // reply, and the redirect address is taken out of the request.
    flow->setReplyHandler(new QOAuthOobReplyHandler(flow));
    flow->setRefreshToken(refresh);
    flow->setModifyParametersFunction([](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
        if (stage == QAbstractOAuth::Stage::RefreshingAccessToken)
            parameters->remove(QStringLiteral("redirect_uri"));
    });
    m_stage = Stage::Refreshing;
    m_tokenRequestPending = true;
    m_tokenTimer->start(tokenRequestTimeoutMs);
    flow->refreshAccessToken();
}

void O2::onTokenReplyFinished(QNetworkReply *reply)
{
    // Cleared first, so that a finish() from here on deletes the flow instead of keeping it for a
    // reply that has already come.
    m_tokenRequestPending = false;
    if (m_stage == Stage::Idle || !m_flow)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) {
        qWarning() << "Token request failed, error" << int(error);
        finish(false, error);
        return;
    }
    // The flow reads the reply in its own slot; look at the outcome after it.
    QMetaObject::invokeMethod(this, &O2::checkGranted, Qt::QueuedConnection);
}

void O2::onTokenTimeout()
{
    if (m_stage == Stage::Idle)
        return;
    qWarning() << "Token request timed out";
    // The pending mark is still set here, so abandonFlow() keeps the flow alive for a late reply.
    finish(false, QNetworkReply::TimeoutError);
}

void O2::checkGranted()
{
    // After a grant, finish() has already left the stage Idle. What remains is a reply without a
    // network error that brought no token.
    if (m_stage == Stage::Idle || !m_flow || m_flow->status() == QAbstractOAuth::Status::Granted)
        return;
    qWarning() << "Token request answered without an access token";
    finish(false, QNetworkReply::AuthenticationRequiredError);
}

void O2::storeTokens(bool keepRefreshToken)
{
    if (!m_store || !m_flow)
        return;
    m_store->setValue(keyToken, m_flow->token());
    const QString refresh = m_flow->refreshToken();
    // A renewal reply may leave out the refresh token, and the stored one then stays in use. A new
    // sign-in overwrites it even with an empty text, so none from an earlier sign-in remains.
    if (!refresh.isEmpty() || !keepRefreshToken)
        m_store->setValue(keyRefreshToken, refresh);
    const QDateTime expiry = m_flow->expirationAt();
    // An unknown expiry is stored as an empty text, which expires() reads as 0.
    m_store->setValue(keyExpires, expiry.isValid() ? QString::number(expiry.toSecsSinceEpoch()) : QString());
    QVariantMap extra = m_flow->extraTokens();
    // These four are standard reply fields, and removing them keeps second copies of the tokens
    // out of extra_tokens.
    for (const QString &key : {QStringLiteral("access_token"), QStringLiteral("refresh_token"),
                               QStringLiteral("expires_in"), QStringLiteral("token_type")})
        extra.remove(key);
    m_store->setValue(keyExtraTokens,
                      QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(extra)).toJson(QJsonDocument::Compact)));
}

void O2::finish(bool ok, QNetworkReply::NetworkError error)
{
    // The stage is remembered and everything reset before the first signal, so a slot that calls
    // link() or refresh() finds no attempt running.
    const Stage stage = m_stage;
    m_stage = Stage::Idle;
    m_tokenTimer->stop();
    abandonFlow();
    if (stage == Stage::Linking) {
        if (ok) {
            setLinked(true);
            emit closeBrowser();
            emit linkingSucceeded();
        } else {
            emit linkingFailed();
        }
    } else if (stage == Stage::Refreshing) {
        if (ok) {
            if (m_announceRenewal)
                emit linkingSucceeded();
            emit refreshFinished(QNetworkReply::NoError);
        } else {
            // Timeouts and network errors also end here, so each failed renewal calls for a new
            // sign-in. The tokens are gone before refreshFinished() is emitted.
            unlink();
            emit refreshFinished(error);
        }
    }
}

// Frees the port but does not delete the server, which is a child of its flow and goes with it. A
// repeated call does nothing.
void O2::stopReplyServer()
{
    if (m_replyServer)
        m_replyServer->close();
    m_replyServer.clear();
}

void O2::unlink()
{
    // Idle comes first, so a token reply still on its way cannot store tokens again after the
    // entry is cleared.
    m_stage = Stage::Idle;
    abandonFlow();
    setLinked(false);
}
