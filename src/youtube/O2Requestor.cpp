/*
 * Sends one GET or POST at a time and reports its end through finished() with the id that get() or
 * post() returned. A 401 answer makes the authenticator renew the token, after which the kept
 * request is sent once more; a second 401 is final. m_busy spans the whole exchange, m_renewing
 * the wait for the new token, and m_renewed limits the repeat to one.
 */
#include "youtube/O2Requestor.h"

#include "KVCommon/src/KVTimer.h"
#include "youtube/O2.h"

#include <QAtomicInt>
#include <QNetworkAccessManager>

namespace {

// Shared by the requestors, so their ids do not collide. The first id is 1, and -1 marks a request
// that was not accepted and gets no finished().
QAtomicInt lastRequestId;

} // namespace

O2Requestor::O2Requestor(QNetworkAccessManager *manager, O2 *authenticator, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_authenticator(authenticator)
    , m_timer(new KVTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &KVTimer::timeout, this, &O2Requestor::onTimeout);
    if (m_authenticator)
        connect(m_authenticator, &O2::refreshFinished, this, &O2Requestor::onRefreshFinished);
}

O2Requestor::~O2Requestor()
{
    dropReply();
}

void O2Requestor::setAccessTokenInAuthenticationHTTPHeaderFormat(const QString &format)
{
    m_headerFormat = format;
}

int O2Requestor::get(const QNetworkRequest &request, int timeout)
{
    return start(request, QNetworkAccessManager::GetOperation, QByteArray(), timeout);
}

int O2Requestor::post(const QNetworkRequest &request, const QByteArray &data, int timeout)
{
    return start(request, QNetworkAccessManager::PostOperation, data, timeout);
}

int O2Requestor::start(const QNetworkRequest &request, QNetworkAccessManager::Operation operation,
                       const QByteArray &data, int timeout)
{
    if (m_busy || !m_manager)
        return -1;
    m_busy = true;
    m_renewed = false;
    m_renewing = false;
    m_request = request;
    m_operation = operation;
    m_data = data;
    m_timeout = timeout;
    m_id = lastRequestId.fetchAndAddRelaxed(1) + 1;
    // Sent from the event loop, so the caller has the id before any outcome.
    QMetaObject::invokeMethod(this, &O2Requestor::send, Qt::QueuedConnection);
    m_timer->start(m_timeout);
    return m_id;
}

void O2Requestor::send()
{
    if (!m_busy || m_renewing)
        return;
    QNetworkRequest request = m_request;
    if (!m_headerFormat.isEmpty()) {
        // Read at each sending, so the repeat after a renewal carries the new token.
        const QString token = m_authenticator ? m_authenticator->token() : QString();
        request.setRawHeader("Authorization", m_headerFormat.arg(token).toUtf8());
    }
    if (m_operation == QNetworkAccessManager::PostOperation)
        m_reply = m_manager->post(request, m_data);
    else
        m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &O2Requestor::onReplyFinished);
}

void O2Requestor::onReplyFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    m_reply.clear();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (status == 401 && !m_renewed && m_authenticator) {
        m_renewed = true;
        // Must be set before renew(), which emits refreshFinished() before returning when there is
        // no refresh token; onRefreshFinished() would otherwise ignore it.
        m_renewing = true;
        m_timer->start(m_timeout);
        m_authenticator->renew();
        return;
    }
    finish(status == 401 ? QNetworkReply::AuthenticationRequiredError : reply->error(), body);
}

void O2Requestor::onRefreshFinished(QNetworkReply::NetworkError error)
{
    // The signal also arrives for renewals that others asked for, and only a requestor waiting for
    // one may react.
    if (!m_busy || !m_renewing)
        return;
    m_renewing = false;
    if (error != QNetworkReply::NoError) {
        finish(error, QByteArray());
        return;
    }
    // First sending, renewal and repeat each get the full time, so a timeout of 1000 ms can add up
    // to almost 3000 ms.
    m_timer->start(m_timeout);
    send();
}

void O2Requestor::onTimeout()
{
    if (!m_busy)
        return;
    dropReply();
    finish(QNetworkReply::TimeoutError, QByteArray());
}

void O2Requestor::finish(QNetworkReply::NetworkError error, const QByteArray &data)
{
    m_timer->stop();
    // Cleared before the signal, so a slot connected to finished() can start the next request.
    m_busy = false;
    m_renewing = false;
    emit finished(m_id, error, data);
}

void O2Requestor::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply.clear();
    // abort() emits finished() itself, so the connection is cut first and a dropped request is not
    // taken for an answer.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}
