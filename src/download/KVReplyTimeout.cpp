/*
 * Aborts a network reply that stays silent too long and reports that abort as a time-out. Each
 * metadata, download or upload signal restarts a single-shot timer, and finishing stops it. The
 * watcher is found again as a direct child of the reply, so the static queries need nothing but
 * the reply.
 */
#include "download/KVReplyTimeout.h"

#include "KVCommon/src/KVTimer.h"

KVReplyTimeout *KVReplyTimeout::watch(QNetworkReply *reply, int ms)
{
    return reply ? new KVReplyTimeout(reply, ms) : nullptr;
}

KVReplyTimeout::KVReplyTimeout(QNetworkReply *reply, int ms) : QObject(reply), m_timer(new KVTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(ms);
    connect(m_timer, &KVTimer::timeout, this, [this, reply] {
        // Set before abort(), which makes the reply emit finished(), so handlers of that signal
        // already read a time-out.
        m_timedOut = true;
        reply->abort();
    });
    // A progress signal of a finished reply must not arm the timer again.
    auto restart = [this, reply] {
        if (!reply->isFinished())
            m_timer->start();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, restart);
    connect(reply, &QNetworkReply::downloadProgress, this, restart);
    connect(reply, &QNetworkReply::uploadProgress, this, restart);
    connect(reply, &QNetworkReply::finished, m_timer, &KVTimer::stop);
    m_timer->start();
}

bool KVReplyTimeout::timedOut(const QNetworkReply *reply)
{
    if (!reply)
        return false;
    const KVReplyTimeout *watcher = reply->findChild<KVReplyTimeout *>(QString(), Qt::FindDirectChildrenOnly);
    return watcher && watcher->m_timedOut;
}

QNetworkReply::NetworkError KVReplyTimeout::error(const QNetworkReply *reply)
{
    if (!reply)
        return QNetworkReply::NoError;
    return timedOut(reply) ? QNetworkReply::TimeoutError : reply->error();
}

QString KVReplyTimeout::errorString(const QNetworkReply *reply)
{
    if (!reply)
        return QString();
    return timedOut(reply) ? QStringLiteral("The transfer timed out")
                           : reply->errorString();
}
