/*
 * Signs the user in through O2Google and runs the requests for account data, viewer count and chat
 * messages. A public slot checks the link, builds an address with apiUrl() and gives sendRequest()
 * a handler; the new request's id is kept in currentRequestId. Each reply handler first compares
 * its id with that member, so a newer request silences older ones, even halfway through a two-step
 * operation. Viewer count and chat message take two steps: the first finds the live broadcast, the
 * second uses its id or chat id. Their handlers and the sign-in handler leave failures to screen()
 * and stop on an empty object.
 */
#include "youtube/YouTube.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "youtube/O0SettingsStore.h"
#include "youtube/O2Google.h"
#include "youtube/O2Requestor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {

// Replaces the requestor's default of 60 * 1000 ms. The two steps of a count or a chat message
// each get their own 3000 ms.
const int requestTimeoutMs = 3000;
const int defaultReplyPort = 20919;
const QString loopback = QStringLiteral("http://127.0.0.1");
// Settings with the base addresses. Both fall back to loopback in apiUrl(), so with nothing set
// the requests go to the local machine.
const QString googleApiKey = QStringLiteral("KeyvaneServices/GoogleApiUrl");
const QString youTubeApiKey = QStringLiteral("KeyvaneServices/YouTubeApiUrl");
const QString broadcastsPath = QStringLiteral("/youtube/v3/liveBroadcasts");
// The reply must carry both snippet and status, because liveBroadcast() refuses an item in which
// either is absent.
const QString broadcastsQuery = QStringLiteral("part=snippet,status&broadcastStatus=active&broadcastType=all");
const QString notLinked = QStringLiteral("ERROR: Application is not linked!");
const QString notFound =
    QStringLiteral("Could not find an appropriate broadcast. Please make sure that you are live streaming.");
// YouTubePluginWidget::onLoginStatus() recognises this text by its wording, so a change here needs
// the same change there.
const QString emptyAccount = QStringLiteral("Account response is undefined or null.");

QString text(const char *key, const QString &defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromLatin1(key), defaultText);
}

} // namespace

// Client id, secret and port are read once, so a later change to those settings does not reach
// this object.
YouTube::YouTube(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    authenticator = new O2Google(this);
    authenticator->setClientId(SettingsFile::value(QStringLiteral("KeyvaneYouTube/ClientId")).toString());
    authenticator->setClientSecret(SettingsFile::value(QStringLiteral("KeyvaneYouTube/ClientSecret")).toString());
    authenticator->setLocalPort(SettingsFile::value(QStringLiteral("KeyvaneYouTube/ReplyPort"), defaultReplyPort).toInt());
    // One string with the scopes separated by spaces. The e-mail scope lets the userinfo reply
    // contain the address shown after sign-in; the youtube scope covers broadcasts, videos and
    // live chat.
    authenticator->setScope(QStringLiteral("openid https://www.googleapis.com/auth/userinfo.email "
                                           "https://www.googleapis.com/auth/youtube"));
    // The keychain protects the tokens; no store key is shipped.
    auto *store = new O0SettingsStore(QString());
    store->setGroupKey(QStringLiteral("google"));
    authenticator->setStore(store);
    // In Google's OAuth, access_type=offline asks for a refresh token, which renewals without the
    // browser depend on, and prompt=select_account shows the account chooser even when the browser
    // is already signed in.
    authenticator->setExtraRequestParams({{QStringLiteral("access_type"), QStringLiteral("offline")},
                                          {QStringLiteral("prompt"), QStringLiteral("select_account")}});

    // Connected after the setup, so signals raised by the setters above do not reach these slots.
    connect(authenticator, &O2::linkedChanged, this, &YouTube::onLinkedChanged);
    connect(authenticator, &O2::linkingFailed, this, &YouTube::linkingFailed);
    connect(authenticator, &O2::linkingSucceeded, this, &YouTube::onLinkingSucceeded);
    connect(authenticator, &O2::openBrowser, this, &YouTube::onOpenBrowser);
    connect(authenticator, &O2::closeBrowser, this, &YouTube::onCloseBrowser);
}

YouTube::~YouTube() = default;

bool YouTube::getLinkedStatus() const
{
    return authenticator && authenticator->linked();
}

QString YouTube::getEmail() const
{
    return email;
}

// A linked session is renewed with refresh(); an unlinked one goes through link(). The flow is set
// beforehand so that it is in place for either.
void YouTube::doOAuth(O2::GrantFlow grantFlowType)
{
    if (!authenticator)
        return;
    authenticator->setGrantFlow(grantFlowType);
    if (authenticator->linked())
        authenticator->refresh();
    else
        authenticator->link();
}

// Clears the address along with the link: on a linked session, YouTubePluginWidget::doOAuth()
// takes an empty address as the sign that the account still has to be looked up.
void YouTube::logoutCurrentAccount()
{
    if (!authenticator)
        return;
    authenticator->unlink();
    email.clear();
}

// By the time a reply handler calls this, the requestor has already tried one token renewal. The
// link is therefore dropped first; otherwise doOAuth() would find it in place and call refresh()
// again.
void YouTube::handleAuthenticationRequiredError()
{
    if (!authenticator)
        return;
    authenticator->unlink();
    doOAuth(O2::GrantFlowAuthorizationCode);
}

void YouTube::onLinkedChanged() {}

void YouTube::onCloseBrowser() {}

// FullyEncoded keeps characters such as the spaces between scopes percent-encoded while the
// address travels as plain text.
void YouTube::onOpenBrowser(QUrl url)
{
    Utilities::openWebUrl(url.toString(QUrl::FullyEncoded));
}

void YouTube::onLinkingSucceeded()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot ends
    // at the check below.
    auto *source = qobject_cast<O2 *>(sender());
    if (!source || !source->linked())
        return;
    // Extra tokens go out before linkingSucceeded(), so a directly connected listener has them
    // when it learns of the success.
    const QVariantMap extraTokens = source->extraTokens();
    if (!extraTokens.isEmpty())
        emit extraTokensReady(extraTokens);
    emit linkingSucceeded();
    getGoogleUserInformation();
}

// setPath() replaces a path held in the setting, so the setting can contribute only what stands
// before the path. A null query, as passed for the userinfo request, leaves the address without a
// question mark.
QUrl YouTube::apiUrl(const QString &settingKey, const QString &path, const QString &query) const
{
    QUrl url(SettingsFile::value(settingKey, loopback).toString());
    url.setPath(path);
    url.setQuery(query);
    return url;
}

// Sends a POST when postData is given, a GET otherwise. The previous requestor is not cancelled:
// it still finishes and deletes itself, but its id no longer matches. viewersStep is true for the
// second step of a count, which continues the running count instead of replacing it.
void YouTube::sendRequest(const QUrl &url, Handler handler, bool viewersStep, const QByteArray *postData)
{
    // The replaced count's handlers will return without a word, so a display waiting for its
    // result has to be told here. The flag is cleared first so that a slot which starts a request
    // of its own does not set off the signal again.
    if (m_viewersCountsRunning && !viewersStep) {
        m_viewersCountsRunning = false;
        emit getViewersCountsRequestSuperseded();
    }
    QNetworkRequest request(url);
    // A requestor refuses a second request while one runs, so each request gets its own. The
    // process-wide id counter is what lets the handlers compare ids from different requestors.
    auto *requestor = new O2Requestor(m_manager, authenticator, this);
    requestor->setAccessTokenInAuthenticationHTTPHeaderFormat(QStringLiteral("Bearer %1"));
    connect(requestor, &O2Requestor::finished, this, handler);
    // deleteLater() waits for the event loop, so the requestor still exists while the handler
    // runs, even when that handler starts the next step.
    connect(requestor, &O2Requestor::finished, requestor, &QObject::deleteLater);
    if (postData) {
        request.setRawHeader("Accept", "application/json");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        currentRequestId = requestor->post(request, *postData, requestTimeoutMs);
    } else {
        currentRequestId = requestor->get(request, requestTimeoutMs);
    }
}

// On failure this emits linkingFailed() only. A caller with a result signal of its own must emit
// that as well, or its operation never ends for the listener.
bool YouTube::requireLink()
{
    if (getLinkedStatus())
        return true;
    qWarning().noquote() << notLinked;
    emit linkingFailed();
    return false;
}

// Sorts a reply into network error, rejection or empty object and passes the matching text to
// screening.report. Callers need only test isEmpty(), since each failure has been reported by
// then.
QJsonObject YouTube::screen(QNetworkReply::NetworkError error, const QByteArray &replyData, const Screening &screening)
{
    if (error != QNetworkReply::NoError) {
        // The number is Qt's enum value, not the HTTP status: a time-out reads "Error: 4" and a
        // lasting 401 "Error: 204".
        const QString result = screening.errorText.arg(int(error));
        qWarning().noquote() << result;
        // Reported before the new sign-in starts, so a failed count has already cleared its
        // running flag when the sign-in emits signals.
        screening.report(result);
        if (error == QNetworkReply::AuthenticationRequiredError)
            handleAuthenticationRequiredError();
        return {};
    }
    const QString body = QString::fromUtf8(replyData);
    if (body.contains(QLatin1String("error"))) {
        // The rejection texts end in a space because the body is appended for display; the log
        // gets the text alone, without that space.
        qWarning().noquote() << screening.rejectionText.trimmed();
        screening.report(screening.rejectionText + body);
        return {};
    }
    // Malformed JSON gives a null document and a top-level array holds no object, so both arrive
    // here as an empty object, just like "{}".
    const QJsonObject object = QJsonDocument::fromJson(replyData).object();
    if (object.isEmpty()) {
        qWarning().noquote() << screening.emptyText;
        screening.report(screening.emptyText);
    }
    return object;
}

// A missing or empty "items" needs no case of its own: first() on an empty QJsonArray gives an
// undefined value, which isObject() refuses. A first item whose lifeCycleStatus is "testing" gives
// the empty object too, even if a later item is live.
QJsonObject YouTube::liveBroadcast(const QJsonObject &reply)
{
    const QJsonValue first = reply.value(QStringLiteral("items")).toArray().first();
    if (!first.isObject())
        return {};
    const QJsonObject broadcast = first.toObject();
    const QJsonObject snippet = broadcast.value(QStringLiteral("snippet")).toObject();
    const QJsonObject status = broadcast.value(QStringLiteral("status")).toObject();
    if (snippet.isEmpty() || status.isEmpty()
        || status.value(QStringLiteral("lifeCycleStatus")).toString() != QLatin1String("live"))
        return {};
    return broadcast;
}

// ---- User information ---------------------------------------------------------

void YouTube::getGoogleUserInformation()
{
    // Emitted before the link check, so that without a link the failure text follows the waiting
    // text and replaces it.
    emit updateLoginStatus(text("LoggingInPleaseWait", QStringLiteral("正在登录，请稍候...")));
    if (!requireLink())
        return;
    sendRequest(apiUrl(googleApiKey, QStringLiteral("/oauth2/v1/userinfo"), QString()),
                &YouTube::onGetGoogleInformationFinished, false);
}

void YouTube::onGetGoogleInformationFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    // The first two texts must keep the beginning that the widget's onLoginStatus() looks for;
    // with another one it would take the failure for an account name and show the user as signed
    // in.
    const QJsonObject object =
        screen(error, replyData,
               {QStringLiteral("Unable to get google user information! Error: %1"),
                QStringLiteral("Unable to get google user information! "), emptyAccount,
                [this](const QString &status) { emit updateLoginStatus(status); }});
    if (object.isEmpty())
        return;
    qInfo() << "Successfully obtained google user information!";
    email = object.value(QStringLiteral("email")).toString();
    emit updateLoginStatus(email);
}

// ---- Viewer count -------------------------------------------------------------

void YouTube::endViewersCounts(const QString &result)
{
    // Cleared before the signal, so a slot that starts a new request from it does not find this
    // finished count still marked as running.
    m_viewersCountsRunning = false;
    emit updateGetViewersCountsRequestResult(result);
}

void YouTube::getViewersCounts(QString video_id)
{
    Q_UNUSED(video_id)
    if (!requireLink()) {
        // The widget blocks further counts until a result arrives, so this path has to send one
        // too.
        emit updateGetViewersCountsRequestResult(notLinked);
        return;
    }
    sendRequest(apiUrl(googleApiKey, broadcastsPath, broadcastsQuery), &YouTube::onStartGetViewersCounts, false);
    // Set only after sendRequest(), which ends an older count if the flag is still set. Set
    // earlier, the flag would make sendRequest() report this new count as superseded and clear it
    // again.
    m_viewersCountsRunning = true;
}

void YouTube::onStartGetViewersCounts(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    const QJsonObject object = screen(error, replyData,
                                      {QStringLiteral("Unable to get live broadcasts! Error: %1"),
                                       QStringLiteral("Unable to get live broadcasts! "), emptyAccount,
                                       [this](const QString &result) { endViewersCounts(result); }});
    if (object.isEmpty())
        return;
    const QJsonObject broadcast = liveBroadcast(object);
    if (broadcast.isEmpty()) {
        qWarning().noquote() << notFound;
        endViewersCounts(notFound);
        return;
    }
    // A broadcast's id is also its video id: for "abc" the next request asks for
    // part=snippet,liveStreamingDetails with id=abc. It passes viewersStep as true, so the count
    // stays marked as running.
    const QString id = broadcast.value(QStringLiteral("id")).toString();
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("part"), QStringLiteral("snippet,liveStreamingDetails")},
                         {QStringLiteral("id"), id}});
    sendRequest(apiUrl(googleApiKey, QStringLiteral("/youtube/v3/videos"), query.toString(QUrl::FullyEncoded)),
                &YouTube::onGetViewersCountsFinished, true);
}

void YouTube::onGetViewersCountsFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    const QJsonObject object = screen(error, replyData,
                                      {QStringLiteral("Unable to get viewers counts! Error: %1"),
                                       QStringLiteral("Unable to get viewers counts! "), emptyAccount,
                                       [this](const QString &result) { endViewersCounts(result); }});
    if (object.isEmpty())
        return;
    // With no items, first is undefined and toObject() on it gives an empty object, so no length
    // check is needed.
    const QJsonValue first = object.value(QStringLiteral("items")).toArray().first();
    const QJsonObject details = first.toObject().value(QStringLiteral("liveStreamingDetails")).toObject();
    if (!first.isObject() || details.isEmpty()) {
        qWarning().noquote() << notFound;
        endViewersCounts(notFound);
        return;
    }
    // The service sends this number as a JSON string such as "42"; toString() on a JSON number
    // would give an empty string.
    const QString count = details.value(QStringLiteral("concurrentViewers")).toString();
    // The count goes out before the result, so waiting for endViewersCounts() to clear the flag
    // would be too late: a slot answering the number with a new request would set off the
    // superseded signal.
    m_viewersCountsRunning = false;
    emit updateViewersCounts(count);
    endViewersCounts(QStringLiteral("Succeeded in get viewers counts."));
    qInfo().noquote() << "Viewers counts:" << count;
}

// ---- Chat message -------------------------------------------------------------

void YouTube::sendChatMessage(QString live_chat_id, QString message)
{
    Q_UNUSED(live_chat_id)
    if (!requireLink()) {
        emit updateSendChatMessageRequestResult(notLinked);
        return;
    }
    if (message.isEmpty()) {
        const QString result = text("ChatMessageCannotBeEmpty", QStringLiteral("聊天消息不能为空！"));
        qWarning().noquote() << result;
        emit updateSendChatMessageRequestResult(result);
        return;
    }
    // Kept in a member because the first reply brings only the chat id. A later send overwrites
    // it, but that also makes the earlier lookup stale, so text and lookup stay paired.
    pendingChatMessage = message;
    sendRequest(apiUrl(googleApiKey, broadcastsPath, broadcastsQuery), &YouTube::onStartSendChatMessage, false);
}

void YouTube::onStartSendChatMessage(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    const QJsonObject object =
        screen(error, replyData,
               {QStringLiteral("Unable to get live broadcasts! Error: %1"),
                QStringLiteral("Unable to get live broadcasts! "), QStringLiteral("Account response is undefined or null!"),
                [this](const QString &result) { emit updateSendChatMessageRequestResult(result); }});
    if (object.isEmpty())
        return;
    const QJsonObject broadcast = liveBroadcast(object);
    if (broadcast.isEmpty()) {
        qWarning().noquote() << notFound;
        emit updateSendChatMessageRequestResult(notFound);
        return;
    }
    const QString liveChatId =
        broadcast.value(QStringLiteral("snippet")).toObject().value(QStringLiteral("liveChatId")).toString();
    // For "hi" in chat "abc" the body is
    // {"snippet":{"liveChatId":"abc","textMessageDetails":{"messageText":"hi"},"type":"textMessageEvent"}};
    // QJsonObject sorts its keys, and their order has no meaning in JSON.
    const QJsonObject snippet{
        {QStringLiteral("liveChatId"), liveChatId},
        {QStringLiteral("type"), QStringLiteral("textMessageEvent")},
        {QStringLiteral("textMessageDetails"), QJsonObject{{QStringLiteral("messageText"), pendingChatMessage}}},
    };
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("snippet"), snippet}}).toJson(QJsonDocument::Compact);
    // This step uses the youTubeApiKey address while the lookup before it used googleApiKey, so a
    // message depends on both settings. Passing the address of the local body is enough, as
    // sendRequest() reads it before returning.
    sendRequest(apiUrl(youTubeApiKey, QStringLiteral("/youtube/v3/liveChat/messages"), QStringLiteral("part=snippet")),
                &YouTube::onSendChatMessageFinished, false, &body);
}

void YouTube::onSendChatMessageFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    const QJsonObject object =
        screen(error, replyData,
               {QStringLiteral("Unable to send chat message. Error: %1"),
                QStringLiteral("Unable to send chat message. Please make sure that live chat is enabled. "),
                QStringLiteral("Account response is undefined or null!"),
                [this](const QString &result) { emit updateSendChatMessageRequestResult(result); }});
    if (object.isEmpty())
        return;
    emit updateSendChatMessageRequestResult(QStringLiteral("Send chat message successfully!"));
}

// ---- Secondary lookups ----------------------------------------------------------

void YouTube::getYouTubeUserInformation()
{
    if (!requireLink())
        return;
    sendRequest(apiUrl(youTubeApiKey, QStringLiteral("/youtube/v3/channels"),
                       QStringLiteral("part=contentDetails&part=snippet&part=statistics&mine=true")),
                &YouTube::onGetYouTubeInformationFinished, false);
}

void YouTube::onGetYouTubeInformationFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    // No status text leaves this handler. A network error at most starts a new sign-in; a body
    // containing "error" goes out unparsed, with NoError because the transfer itself worked.
    if (error != QNetworkReply::NoError) {
        if (error == QNetworkReply::AuthenticationRequiredError)
            handleAuthenticationRequiredError();
        return;
    }
    if (QString::fromUtf8(replyData).contains(QLatin1String("error"))) {
        emit sigGetYouTubeInformationFinished(false, QNetworkReply::NoError, replyData);
        return;
    }
    if (QJsonDocument::fromJson(replyData).object().isEmpty())
        qWarning().noquote() << emptyAccount;
}

void YouTube::getUserChannelInfo()
{
    if (!requireLink())
        return;
    sendRequest(apiUrl(googleApiKey, QStringLiteral("/youtube/v3/channels"), QStringLiteral("part=status&mine=true")),
                &YouTube::onGetChannelInfoFinished, false);
}

// Outcomes go to the log only, but a lasting 401 still starts a new sign-in, as in screen().
void YouTube::onGetChannelInfoFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    if (error != QNetworkReply::NoError) {
        qWarning() << "Unable to get channel info!" << error;
        if (error == QNetworkReply::AuthenticationRequiredError)
            handleAuthenticationRequiredError();
        return;
    }
    if (QString::fromUtf8(replyData).contains(QLatin1String("error")))
        qWarning() << "Unable to get channel info!";
    else if (QJsonDocument::fromJson(replyData).object().isEmpty())
        qWarning().noquote() << emptyAccount;
}

// Sends the same query as the first step of a count, but as a request of its own, so it replaces a
// running count.
void YouTube::getLiveBroadcasts()
{
    if (!requireLink())
        return;
    sendRequest(apiUrl(googleApiKey, broadcastsPath, broadcastsQuery), &YouTube::onGetLiveBroadcastsFinished, false);
}

void YouTube::onGetLiveBroadcastsFinished(int requestId, QNetworkReply::NetworkError error, QByteArray replyData)
{
    if (requestId != currentRequestId)
        return;
    if (error != QNetworkReply::NoError) {
        qWarning() << "Unable to get live broadcasts!" << error;
        if (error == QNetworkReply::AuthenticationRequiredError)
            handleAuthenticationRequiredError();
        return;
    }
    if (QString::fromUtf8(replyData).contains(QLatin1String("error"))) {
        qWarning() << "Unable to get live broadcasts!";
        return;
    }
    // liveBroadcast() is empty for an empty list too, so the list is tested first to log the more
    // exact text.
    const QJsonObject object = QJsonDocument::fromJson(replyData).object();
    if (object.isEmpty())
        qWarning().noquote() << emptyAccount;
    else if (object.value(QStringLiteral("items")).toArray().isEmpty())
        qWarning() << "Could not find broadcast. Please make sure that you are live streaming.";
    else if (liveBroadcast(object).isEmpty())
        qWarning().noquote() << notFound;
}
