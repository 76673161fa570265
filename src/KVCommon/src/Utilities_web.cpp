/*
 * Opens addresses and files on the desktop and sends HTTP requests, on short-lived worker threads
 * so that the caller does not wait. The desktop opener is shared by the threads and is reached
 * under one mutex. A request runs its own event loop on its worker, while a RequestDeadline lets
 * the main thread ask for an abort after a fixed time. Failures are only logged; no result returns
 * to the caller.
 */
#include "KVCommon/src/Utilities.h"

#include "KVCommon/src/KVClock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <memory>

namespace {

// A stalled or endless answer must not keep a worker forever.
const int kHttpTimeoutMs = 30000;
// 4 * 1024 * 1024 is 4,194,304 bytes; an answer of exactly that size still passes, because only a
// larger count aborts.
const qint64 kHttpMaxBytes = 4 * 1024 * 1024;

QMutex &openerMutex()
{
    static QMutex mutex;
    return mutex;
}

Utilities::DesktopOpener &opener()
{
    static Utilities::DesktopOpener function;
    return function;
}

bool openWithDesktop(const QUrl &url)
{
    Utilities::DesktopOpener function;
    {
        // The function is copied under the lock and called after it is released. A slow opener
        // thus blocks nobody, and one that calls setDesktopOpener() does not deadlock.
        QMutexLocker lock(&openerMutex());
        function = opener();
    }
    return function ? function(url) : QDesktopServices::openUrl(url);
}

// The time limit of a request waiting on a worker. Its timer runs on the
// main thread's clock; when it expires, the worker's reply, if still
// there, is told to abort.
class RequestDeadline
{
public:
    void watch(QNetworkReply *reply)
    {
        // The timer may expire before the reply is registered; m_expired remembers that, and the
        // abort is then queued at once. The call is queued because the reply belongs to the
        // worker's thread.
        QMutexLocker lock(&m_mutex);
        m_reply = reply;
        if (m_expired)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    // The reply is about to go; nothing is sent to it any more.
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_reply = nullptr;
    }

    void expire()
    {
        QMutexLocker lock(&m_mutex);
        m_expired = true;
        if (m_reply)
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

private:
    QMutex m_mutex;
    QNetworkReply *m_reply = nullptr;
    bool m_expired = false;
};

// Starts the deadline's timer on the main thread.
void armDeadline(const std::shared_ptr<RequestDeadline> &deadline)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object no overall limit is armed; the transfer timeout set on the
    // request still applies.
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [app, deadline] { KVClock::singleShot(kHttpTimeoutMs, app, [deadline] { deadline->expire(); }); },
        Qt::QueuedConnection);
}

// Runs the function on a thread of its own that deletes itself when done.
template <typename Function>
void startWorker(Function &&function)
{
    QThread *thread = QThread::create(std::forward<Function>(function));
    // Workers may start workers; the main thread's loop does the deleting.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    // Connected before start(), so that even a function that returns at once cannot finish
    // unnoticed and leave the thread object behind.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void sendRequest(const QString &url, qint32 method)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // This limit only catches silence: a server sending a byte every 20 seconds would never
    // trigger it. The deadline armed below bounds the whole request.
    request.setTransferTimeout(kHttpTimeoutMs);

    const auto deadline = std::make_shared<RequestDeadline>();
    armDeadline(deadline);
    QNetworkReply *reply = nullptr;
    switch (method) {
    case 1:
        reply = manager.post(request, QByteArray());
        break;
    case 3:
        reply = manager.put(request, QByteArray());
        break;
    case 4:
        reply = manager.deleteResource(request);
        break;
    // Codes other than 1, 3 and 4, including 2, are sent as GET.
    default:
        reply = manager.get(request);
        break;
    }

    QEventLoop loop;
    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [reply, &received] {
        // The content is discarded as it arrives and only its size is counted.
        received += reply->readAll().size();
        if (received > kHttpMaxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline->watch(reply);
    // A reply that has already finished has emitted its signal, and quit() has no effect on a loop
    // that is not running, so exec() would then wait forever.
    if (!reply->isFinished())
        loop.exec();
    // Must come before the delete below: the timer can still fire later, and the shared deadline
    // would otherwise hold a dangling pointer.
    deadline->release();

    if (reply->error() != QNetworkReply::NoError) {
        qCritical("request protobufHttp found error ... code: %d %d\n%s",
                  reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), int(reply->error()),
                  reply->errorString().toLocal8Bit().constData());
    }
    if (reply->isOpen())
        reply->readAll();
    delete reply;
}

} // namespace

bool Utilities::openWithDesktop(const QUrl &url)
{
    // The leading "::" selects the helper above; without it the method would call itself
    // endlessly.
    return ::openWithDesktop(url);
}

void Utilities::setDesktopOpener(DesktopOpener function)
{
    // Passing an empty function restores QDesktopServices as the opener.
    QMutexLocker lock(&openerMutex());
    opener() = std::move(function);
}

void Utilities::sendHttpReqult(QString &url, qint32 method)
{
    // Trims the caller's own string; the worker gets a copy, as the reference may be gone by the
    // time it runs.
    url = url.trimmed();
    const QString address = url;
    startWorker([address, method] { sendRequest(address, method); });
}

void Utilities::openWebUrl(const QString &url)
{
    const QString address = url.trimmed();
    startWorker([address] {
        QString target = address;
        const bool hasScheme =
            address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
        if (!hasScheme) {
            target.prepend(QLatin1String("http://"));
            if (openWithDesktop(QUrl(target, QUrl::TolerantMode)))
                return;
            // Inserting at index 4 turns "http:" into "https:" for a second attempt. An address
            // that came with a scheme is tried once, as it stands.
            target.insert(4, QLatin1Char('s'));
        }
        if (!openWithDesktop(QUrl(target, QUrl::TolerantMode)))
            // The query may carry a sign-in token: it never reaches the log.
            qCritical() << "operator()" << "无法打开网页Url："
                        << QUrl(target, QUrl::TolerantMode)
                               .adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                               .toString();
    });
}

void Utilities::openFileUrl(const QString &path)
{
    QString fileAddress = QDir::toNativeSeparators(path.trimmed());
    if (!fileAddress.startsWith(QLatin1String("file:///")))
        fileAddress.prepend(QLatin1String("file:///"));
    const QString untrimmed = path;
    startWorker([fileAddress, untrimmed] {
        if (openWithDesktop(QUrl(fileAddress, QUrl::TolerantMode)))
            return;
        // The second attempt uses the path as the caller gave it, including outer spaces that the
        // first one trimmed.
        if (openWithDesktop(QUrl::fromLocalFile(untrimmed)))
            return;
        qCritical() << "operator()" << "无法打开文件Url：" << fileAddress;
    });
}

// Only the path has an effect; a path that does not exist is ignored without a log entry.
void Utilities::openFile(const QString &path, bool isCmd, const QStringList &arguments, bool unused)
{
    Q_UNUSED(isCmd)
    Q_UNUSED(arguments)
    Q_UNUSED(unused)
    if (QFileInfo::exists(path))
        openFileUrl(path);
}
