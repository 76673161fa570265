/*
 * Decides how a file is fetched, runs the transfer and reports by signals. readyToDownload sends a
 * HEAD, checks the limits and passes on to singleDownload or to mulitDownload, whose DownloadTool
 * parts report to completeOnePart; the last of them leads to mergeFileData and to sigQuit, which
 * ends the wait. downloadAppInformation keeps a small document in memory instead. m_singleDownload
 * tells cancelDownload whether to abort one reply or a list of parts, and m_cancel tells the
 * waiting code that the end was asked for. The waits run nested event loops, so cancelDownload can
 * be called in the middle of these methods.
 */
#include "download/Downloader.h"

#include "download/DownloadTool.h"
#include "download/KVDownloadLimits.h"
#include "download/KVReplyTimeout.h"

#include "KVCommon/src/SettingsFile.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>

#include <memory>

namespace {

// The multi-part path carries sizes as 32-bit values; larger files take one GET.
const qint64 kLargestPartedSize = Q_INT64_C(0x7fffffff);
const qint64 kCopyChunk = 1024 * 1024;

} // namespace

Downloader::Downloader(QObject *parent) : QObject(parent) {}

Downloader::~Downloader()
{
    cancelDownload();
}

QString Downloader::onlineProbeHost()
{
    return SettingsFile::value(QStringLiteral("KeyvaneServices/OnlineProbeHost"), QStringLiteral("127.0.0.1"))
        .toString();
}

QString Downloader::deviceAllowListUrl()
{
    return SettingsFile::value(QStringLiteral("KeyvaneServices/DeviceAllowListUrl"),
                               QStringLiteral("https://127.0.0.1/Custom/Test/TestDevice.json"))
        .toString();
}

// A host name other than localhost is not resolved here: QHostAddress takes only literal
// addresses, so over plain http a name that merely points to this computer is turned down.
bool Downloader::isTrustedDocumentUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// Two events can settle the result: the lookup's answer or sigCancelSingleDownload. The one that
// sets done first wins, so a late answer cannot turn an abandoned lookup online. Both callbacks
// share ownership of the struct, which therefore outlives this call if the answer is late.
bool Downloader::checkIsNetworkOnline()
{
    // The answer may come after the wait was given up; it then finds the lookup abandoned.
    struct Lookup
    {
        bool online = false;
        bool done = false;
        QEventLoop *loop = nullptr;
    };
    const auto lookup = std::make_shared<Lookup>();
    QEventLoop loop;
    lookup->loop = &loop;
    const int id = QHostInfo::lookupHost(onlineProbeHost(), this, [lookup](const QHostInfo &info) {
        if (lookup->done)
            return;
        if (info.error() != QHostInfo::NoError)
            qCritical() << "Lookup host failed:" << info.errorString();
        else
            lookup->online = true;
        lookup->done = true;
        if (lookup->loop && lookup->loop->isRunning())
            lookup->loop->quit();
    });
    const QMetaObject::Connection giveUp = connect(this, &Downloader::sigCancelSingleDownload, &loop, [lookup] {
        if (lookup->done)
            return;
        lookup->done = true;
        if (lookup->loop && lookup->loop->isRunning())
            lookup->loop->quit();
    });
    if (!lookup->done)
        loop.exec();
    disconnect(giveUp);
    lookup->loop = nullptr;
    if (!lookup->online)
        QHostInfo::abortHostLookup(id);
    return lookup->online;
}

// NoLessSafeRedirectPolicy refuses a redirect from https down to http; without followRedirects a
// redirect answer is handed back as it came.
QNetworkRequest Downloader::makeRequest(const QString &url, bool followRedirects) const
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                         : QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(KVReplyTimeout::maximumRedirects);
    return request;
}

// The cancellable flag decides only whether cancelDownload can reach the reply through
// m_cancellableReply; sigCancelSingleDownload aborts it in either case. The reply stays the
// caller's to delete.
void Downloader::waitFor(QNetworkReply *reply, bool cancellable)
{
    KVReplyTimeout::watch(reply);
    if (cancellable)
        m_cancellableReply = reply;
    const QMetaObject::Connection abortOnCancel =
        connect(this, &Downloader::sigCancelSingleDownload, reply, &QNetworkReply::abort);
    // A finished reply sends no second finished signal, so entering the loop for it would wait
    // forever.
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    disconnect(abortOnCancel);
    if (cancellable)
        m_cancellableReply = nullptr;
}

// Gives an empty array on an error and for a refused document, which looks the same as an empty
// document. The received bytes are watched along with the total, because a server may announce no
// total.
QByteArray Downloader::downloadAppInformation(const QString &url, bool followRedirects)
{
    m_singleDownload = true;
    m_downloading = true;
    m_cancel = false;
    m_receivedBytes = 0;

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(makeRequest(url, followRedirects));
    bool tooLarge = false;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, &tooLarge](qint64 received, qint64 total) {
        if (!tooLarge && (received > maximumDocumentSize || total > maximumDocumentSize)) {
            tooLarge = true;
            reply->abort();
        }
    });
    waitFor(reply, false);

    QByteArray body;
    if (tooLarge)
        qWarning() << "Refused a document larger than" << maximumDocumentSize << "bytes from" << url;
    else if (reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    // The progress handler refers to the local tooLarge and must not run after it is gone.
    reply->disconnect(this);
    reply->deleteLater();
    m_downloading = false;
    m_singleDownload = false;
    return body;
}

// Returns the announced length whether or not the file arrived, and 0 when another download is
// running or no length is known; success is told by sigDownloadCompleted.
qulonglong Downloader::readyToDownload(const QString &url, const QString &fileName, int threadCount,
                                       bool followRedirects)
{
    if (m_downloading)
        return 0;
    m_receivedBytes = 0;
    m_cancel = false;
    m_partFailed = false;
    m_downloading = true;
    // On during the HEAD as well, so that cancelDownload goes for the reply and not for a list of
    // parts that has yet to be made.
    m_singleDownload = true;

    QString finalUrl;
    qint64 length = 0;
    bool acceptRanges = false;
    {
        QNetworkAccessManager manager;
        QNetworkReply *head = manager.head(makeRequest(url, followRedirects));
        waitFor(head, true);
        finalUrl = head->url().toString();
        // A missing length becomes 0. That rules out parts and makes singleDownload take the size
        // from its own answer.
        length = qMax<qint64>(0, head->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        acceptRanges = head->rawHeader("Accept-Ranges") == "bytes";
        emit sigGetContentLength(length);
        head->deleteLater();
    }

    if (!m_cancel) {
        // Each part needs at least one byte: 3 bytes in 4 parts would give a part size of 0 and a
        // first range of 0 to -1.
        const bool parted = acceptRanges && threadCount >= 2 && length >= threadCount && length <= kLargestPartedSize;
        // Parts are joined into a new file: for a moment the file is there twice.
        const QString refusal = KVDownloadLimits(fileName).refusalAtStart(length, parted ? 2 : 1);
        if (!refusal.isEmpty()) {
            if (QFileInfo::exists(fileName))
                QFile::remove(fileName);
            refuse(finalUrl, refusal);
        } else if (parted) {
            m_singleDownload = false;
            mulitDownload(finalUrl, length, fileName, threadCount, true);
        } else {
            m_singleDownload = true;
            singleDownload(finalUrl, length, fileName, true);
            m_singleDownload = false;
        }
    }
    m_singleDownload = false;
    m_downloading = false;
    return qulonglong(length);
}

void Downloader::singleDownload(const QString &url, qint64 size, const QString &fileName, bool followRedirects)
{
    if (QFileInfo::exists(fileName))
        QFile::remove(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Cannot write the download to" << fileName << file.errorString();
        return;
    }

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(makeRequest(url, followRedirects));
    // The transfer waits while this much is unread: the body goes to the
    // file as it arrives and never piles up in memory.
    reply->setReadBufferSize(DownloadTool::readBufferSize);
    // The size announced before, else the one this answer announces.
    qint64 expected = size > 0 ? size : -1;
    qint64 written = 0;
    bool writeFailed = false;
    bool tooLong = false;
    KVDownloadLimits limits(fileName);
    // Why the body was stopped by a limit: the cap, the disk or a size that cannot fit.
    QString refusal;
    // Moves what has arrived to the file, and does nothing more once a reason to stop is set. With
    // 1000 bytes expected, 900 written and 150 arriving, 100 are kept and tooLong is set, which
    // later discards the whole file.
    const auto take = [&] {
        if (writeFailed || tooLong || !refusal.isEmpty())
            return;
        // Reached only without a size from the HEAD, since that one has already passed
        // refusalAtStart. If this answer names no size either, expected stays -1 and the size is
        // not compared at the end.
        if (expected < 0) {
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0) {
                expected = announced;
                refusal = limits.refusalAtStart(expected);
                if (!refusal.isEmpty()) {
                    reply->abort();
                    return;
                }
            }
        }
        QByteArray bytes = reply->readAll();
        if (expected >= 0 && written + bytes.size() > expected) {
            bytes.truncate(expected - written);
            tooLong = true;
        }
        refusal = limits.refusalToWrite(written, bytes.size());
        if (!refusal.isEmpty()) {
            reply->abort();
            return;
        }
        if (file.write(bytes) != bytes.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        written += bytes.size();
        if (tooLong)
            reply->abort();
    };
    connect(reply, &QNetworkReply::readyRead, this, take);
    waitFor(reply, true);

    const QNetworkReply::NetworkError error = KVReplyTimeout::error(reply);
    QString errorText = writeFailed ? file.errorString() : KVReplyTimeout::errorString(reply);
    // Bytes can be left unread when the reply finishes. The error was read before this call, so a
    // stop in it shows only in the flags and in refusal.
    if (!m_cancel && error == QNetworkReply::NoError)
        take();
    reply->disconnect(this);
    reply->deleteLater();

    // An abort by a cancel or a refusal also leaves an error in the reply. These two checks come
    // first so that a cancel stays silent and a refusal is reported with its own reason.
    if (m_cancel) {
        file.cancelWriting();
        return;
    }
    if (!refusal.isEmpty()) {
        file.cancelWriting();
        refuse(url, refusal);
        return;
    }
    const bool wrongSize = !writeFailed && (tooLong || (error == QNetworkReply::NoError && expected >= 0
                                                         && written != expected));
    if (wrongSize) {
        errorText = tooLong ? QStringLiteral("The server sent more than the announced %1 bytes").arg(expected)
                            : QStringLiteral("The server sent %1 of the announced %2 bytes").arg(written).arg(expected);
        qWarning().noquote() << "Download of" << url << "refused:" << errorText;
    }
    if (writeFailed || wrongSize || error != QNetworkReply::NoError) {
        file.cancelWriting();
        const QNetworkReply::NetworkError reported =
            writeFailed || wrongSize ? QNetworkReply::UnknownContentError : error;
        emit sigDownloadError(reported, errorText);
        return;
    }
    if (!file.commit()) {
        emit sigDownloadError(QNetworkReply::UnknownContentError, file.errorString());
        return;
    }
    emit sigDownloadCompleted(fileName);
}

void Downloader::refuse(const QString &url, const QString &reason)
{
    qWarning().noquote() << "Download of" << url << "refused:" << reason;
    emit sigDownloadError(QNetworkReply::UnknownContentError, reason);
}

void Downloader::mulitDownload(const QString &url, qint64 totalSize, const QString &fileName, int threadCount,
                               bool followRedirects)
{
    QEventLoop loop;
    bool ended = false;
    // Connected before the parts start, and ended remembers a sigQuit that comes before exec,
    // which would otherwise wait for a signal already gone.
    const QMetaObject::Connection quit = connect(this, &Downloader::sigQuit, &loop, [&loop, &ended] {
        ended = true;
        loop.quit();
    });
    startMulitDownload(url, totalSize, fileName, threadCount, followRedirects);
    if (!ended)
        loop.exec();
    disconnect(quit);
}

void Downloader::startMulitDownload(const QString &url, qint64 totalSize, const QString &fileName, int threadCount,
                                    bool followRedirects)
{
    m_url = QUrl(url);
    m_totalSize = totalSize;
    m_fileName = fileName;
    if (QFileInfo::exists(fileName))
        QFile::remove(fileName);
    m_completedParts = 0;
    m_partCount = threadCount;
    m_partFileNames.clear();

    const qint64 partSize = totalSize / threadCount;
    qInfo() << "Start download file from:" << url;

    m_partTools.clear();
    QList<DownloadTool *> parts;
    for (int k = 1; k <= threadCount; ++k) {
        auto *part = new DownloadTool(k, this);
        m_partTools.append(part);
        parts.append(part);
        connect(part, &DownloadTool::getDownloadErrorFromDownloadTool, this, &Downloader::getDownloadError);
        connect(part, &DownloadTool::updateProgress, this, &Downloader::updateDownloadProgress);
        connect(part, &DownloadTool::downloadFinished, this, &Downloader::completeOnePart);
        connect(part, &DownloadTool::downloadFinished, part, &QObject::deleteLater);
        const QString partName = fileName + QStringLiteral("_Part_") + QString::number(k);
        if (QFileInfo::exists(partName))
            QFile::remove(partName);
        m_partFileNames.append(partName);
    }
    for (int k = 1; k <= threadCount; ++k) {
        const qint64 start = (k - 1) * partSize;
        qint64 end = k * partSize - 1;
        // The last part takes the remainder: 10 bytes in 3 parts give 0 to 2, 3 to 5 and 6 to 9.
        if (k == threadCount)
            end += totalSize % threadCount;
        if (DownloadTool *part = parts.at(k - 1))
            part->startDownload(m_url, m_partFileNames.at(k - 1), start, end, followRedirects);
    }
}

// Takes the bytes just added by one part, not a running total. The casts to int hold because a
// parted download is at most kLargestPartedSize, and a part cuts surplus bytes and resumes where
// it stopped, so none is counted twice.
void Downloader::updateDownloadProgress(int progress)
{
    m_receivedBytes += progress;
    emit sigUpdateDownloadProgress(int(m_receivedBytes));
    emit sigUpdateDownloadProgressWithTotalSize(int(m_receivedBytes), int(m_totalSize));
}

void Downloader::completeOnePart()
{
    auto *part = qobject_cast<DownloadTool *>(sender());
    ++m_completedParts;
    if (part && part->hasFailed())
        m_partFailed = true;
    if (m_completedParts < m_partCount) {
        // A part that gave up dooms the download: stop the others now.
        if (part && part->hasFailed()) {
            // A copy, because cancelDownload emits downloadFinished and so enters this method
            // again; the last of these nested calls clears m_partTools. With 3 running parts of
            // which the second gives up, the count is 1 here, then 2 and 3 in the nested calls,
            // and the call that reaches 3 cleans up.
            const QList<QPointer<DownloadTool>> others = m_partTools;
            for (const QPointer<DownloadTool> &other : others) {
                if (other && other != part)
                    other->cancelDownload();
            }
        }
        return;
    }

    m_partTools.clear();
    // No error is reported here: those of a failed part have already gone out through
    // getDownloadError, and a cancel is not an error.
    if (m_cancel || m_partFailed) {
        removePartFiles();
        if (m_partFailed)
            QFile::remove(m_fileName);
    } else if (mergeFileData(m_fileName, m_partFileNames)) {
        m_partFileNames.clear();
        emit sigDownloadCompleted(m_fileName);
    } else {
        removePartFiles();
        QFile::remove(m_fileName);
        emit sigDownloadError(QNetworkReply::UnknownContentError,
                              QStringLiteral("The downloaded parts do not make up the announced size"));
    }
    emit sigQuit();
}

// Joins the parts in list order, which is their order in the file. Their sizes are taken from the
// disk before the target is opened, so a missing or short part is found before anything is
// written.
bool Downloader::mergeFileData(const QString &fileName, const QList<QString> &partFileNames)
{
    if (fileName.isEmpty() || partFileNames.isEmpty())
        return false;
    qint64 joinedSize = 0;
    for (const QString &partName : partFileNames) {
        const QFileInfo info(partName);
        if (!info.isFile()) {
            qWarning() << "Missing download part" << partName;
            return false;
        }
        joinedSize += info.size();
    }
    if (joinedSize != m_totalSize) {
        qWarning() << "Download parts hold" << joinedSize << "bytes instead of" << m_totalSize;
        return false;
    }

    QSaveFile target(fileName);
    if (!target.open(QIODevice::WriteOnly)) {
        qWarning() << "Cannot write the download to" << fileName << target.errorString();
        return false;
    }
    for (const QString &partName : partFileNames) {
        QFile part(partName);
        if (!part.open(QIODevice::ReadOnly)) {
            qWarning() << "Cannot read download part" << partName << part.errorString();
            target.cancelWriting();
            return false;
        }
        while (!part.atEnd()) {
            const QByteArray chunk = part.read(kCopyChunk);
            // An empty read before the end of the part means a read error; without this test the
            // loop could go on without end.
            if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
                target.cancelWriting();
                return false;
            }
        }
    }
    if (!target.commit()) {
        qWarning() << "Cannot save the download to" << fileName << target.errorString();
        return false;
    }
    for (const QString &partName : partFileNames)
        QFile::remove(partName);
    return true;
}

void Downloader::removePartFiles()
{
    for (const QString &partName : std::as_const(m_partFileNames))
        QFile::remove(partName);
    m_partFileNames.clear();
}

void Downloader::cancelDownload()
{
    if (!m_downloading)
        return;
    if (m_singleDownload) {
        // Only the HEAD request and the single GET of a file download stop;
        // a document fetch ends by sigCancelSingleDownload.
        if (m_cancellableReply) {
            // Set before abort, which ends the wait: the code that goes on from there reads
            // m_cancel.
            m_cancel = true;
            m_cancellableReply->abort();
        }
        return;
    }
    m_cancel = true;
    while (!m_partTools.isEmpty()) {
        // Taken off the list before the cancel, because the part's downloadFinished can make
        // completeOnePart clear the list in the middle of this loop. The pointer is null for a
        // part already deleted.
        const QPointer<DownloadTool> part = m_partTools.takeFirst();
        if (part)
            part->cancelDownload();
    }
}

// Passes on each failed attempt of a part, also one that will be retried, so sigDownloadError does
// not mean that a parted download has ended.
void Downloader::getDownloadError(QNetworkReply::NetworkError error, const QString &errorString)
{
    emit sigDownloadError(error, errorString);
}
