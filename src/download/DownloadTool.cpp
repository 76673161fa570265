/*
 * Fetches one byte range into a file and keeps trying until the range is whole or the retries run
 * out. startDownload opens the file and sends the request, httpReadyRead appends what arrives, and
 * finishedSlot decides between success, a timed retry through continueDownload and giving up.
 * m_bytesWritten ties the attempts together: it sets the seek position, the Range header and the
 * bytes still wanted.
 */
#include "download/DownloadTool.h"

#include "download/KVReplyTimeout.h"

#include "KVCommon/src/KVTimer.h"

#include <QDebug>
#include <QDir>
#include <QNetworkRequest>

DownloadTool::DownloadTool(int id, QObject *parent) : QObject(parent), m_partId(id), m_retryTimer(new KVTimer(this))
{
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(retryDelayMs);
    connect(m_retryTimer, &KVTimer::timeout, this, &DownloadTool::continueDownload);
}

DownloadTool::~DownloadTool()
{
    dropReply();
}

void DownloadTool::startDownload(const QUrl &url, const QString &fileName, qint64 start, qint64 end,
                                 bool followRedirects)
{
    if (m_downloading || url.isEmpty() || fileName.isEmpty())
        return;
    m_retryTimer->stop();
    m_downloading = true;
    m_rangeRefused = false;
    m_startPos = start;
    m_endPos = end;
    m_followRedirects = followRedirects;

    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(fileName);
    // ReadWrite keeps the bytes of an earlier attempt; WriteOnly alone would truncate the file and
    // leave nothing to resume.
    if (!m_file.open(QIODevice::ReadWrite))
        qWarning() << "Cannot open the part file" << fileName << m_file.errorString();
    const bool resume = url == m_url &&
                        QDir::toNativeSeparators(m_fileName) == QDir::toNativeSeparators(fileName) &&
                        m_bytesWritten != 0;
    if (resume) {
        m_file.seek(m_bytesWritten);
    } else {
        m_url = url;
        m_file.resize(0);
        m_file.flush();
    }
    m_fileName = fileName;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                         : QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(KVReplyTimeout::maximumRedirects);
    // For the range 100 to 199 with 40 bytes written, a resumed request asks for bytes=140-199.
    request.setRawHeader("Range", QStringLiteral("bytes=%1-%2").arg(start + m_bytesWritten).arg(end).toLatin1());
    m_reply = m_manager.get(request);
    m_reply->setReadBufferSize(readBufferSize);
    KVReplyTimeout::watch(m_reply);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadTool::finishedSlot);
    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadTool::httpReadyRead);
}

void DownloadTool::httpReadyRead()
{
    if (!m_downloading || !m_reply)
        return;
    // A server that answers a ranged request with anything but the range
    // would write the wrong bytes into the part.
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 206) {
        // Set before abort, which emits finished at once: finishedSlot then runs inside the call
        // and picks its text by this flag.
        m_rangeRefused = true;
        m_reply->abort();
        return;
    }
    // Both ends count: 100 to 199 with 40 bytes written leaves 199 - 100 + 1 - 40 = 60.
    const qint64 wanted = m_endPos - m_startPos + 1 - m_bytesWritten;
    QByteArray bytes = m_reply->readAll();
    bool tooLong = false;
    if (bytes.size() > wanted) {
        bytes.truncate(qMax<qint64>(0, wanted));
        tooLong = true;
    }
    if (!bytes.isEmpty()) {
        if (m_file.isOpen())
            m_file.write(bytes);
        m_bytesWritten += bytes.size();
        emit updateProgress(int(bytes.size()));
    }
    // A receiver of updateProgress may have cancelled the part, which clears m_reply.
    if (tooLong && m_reply)
        m_reply->abort();
}

void DownloadTool::finishedSlot()
{
    if (!m_downloading)
        return;
    m_downloading = false;
    // Closed before a signal goes out, because the receiver of the last downloadFinished reads the
    // part files at once.
    m_file.flush();
    m_file.close();
    QNetworkReply::NetworkError code = QNetworkReply::NoError;
    QString text;
    if (m_reply) {
        code = KVReplyTimeout::error(m_reply);
        text = m_rangeRefused ? QStringLiteral("The server did not answer with the requested range")
                              : KVReplyTimeout::errorString(m_reply);
        dropReply();
    }
    // A reply that ends without an error but short of the range is retried like a failed one.
    if (code == QNetworkReply::NoError && m_bytesWritten == m_endPos - m_startPos + 1) {
        m_bytesWritten = 0;
        emit downloadFinished();
        return;
    }
    emit getDownloadErrorFromDownloadTool(code, text);
    if (m_retries >= maximumRetries) {
        qWarning() << "Download part" << m_partId << "gave up after" << m_retries << "retries";
        m_failed = true;
        emit downloadFinished();
        return;
    }
    ++m_retries;
    m_retryTimer->start();
}

void DownloadTool::pauseDownload()
{
    if (!m_downloading)
        return;
    m_downloading = false;
    m_file.flush();
    m_file.close();
    dropReply();
}

void DownloadTool::continueDownload()
{
    startDownload(m_url, m_fileName, m_startPos, m_endPos, m_followRedirects);
}

// A part waiting for its retry also sends downloadFinished, since the owner counts these signals
// to know when all parts have ended. An idle part stays silent and is not counted twice.
void DownloadTool::cancelDownload()
{
    if (m_downloading) {
        pauseDownload();
        emit downloadFinished();
    } else if (m_retryTimer->isActive()) {
        m_retryTimer->stop();
        emit downloadFinished();
    }
}

void DownloadTool::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    // Cleared and disconnected before abort, whose finished signal would otherwise lead back into
    // this object. deleteLater is needed because the call can come from a slot of this very reply.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
