/*
 * Collects the bytes of each connection until a whole request is there, records it, picks an
 * answer by path and either sends it or parks the socket. Parked sockets wait in m_held until
 * release() gives them all the same answer. Everything runs from socket signals, so the test needs
 * a running event loop, and listen() must succeed before port() and url() give a usable address.
 */
#include "LoopbackHttpPeer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace KVTest {

LoopbackHttpPeer::LoopbackHttpPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpPeer::onConnection);
}

LoopbackHttpPeer::~LoopbackHttpPeer() = default;

bool LoopbackHttpPeer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackHttpPeer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHttpPeer::url(const QString &path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a placeholder.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpPeer::respond(const QString &path, const HttpResponse &response)
{
    m_standing.insert(path, response);
}

void LoopbackHttpPeer::enqueue(const QString &path, const HttpResponse &response)
{
    m_queued[path].append(response);
}

QList<HttpRequest> LoopbackHttpPeer::requests() const
{
    return m_requests;
}

QList<HttpRequest> LoopbackHttpPeer::requests(const QString &path) const
{
    QList<HttpRequest> found;
    for (const HttpRequest &request : m_requests)
        if (request.path == path)
            found << request;
    return found;
}

void LoopbackHttpPeer::clearRequests()
{
    m_requests.clear();
}

int LoopbackHttpPeer::held() const
{
    int count = 0;
    // A held client that hangs up has its socket deleted, which leaves a null pointer here.
    for (const auto &socket : m_held)
        count += socket ? 1 : 0;
    return count;
}

void LoopbackHttpPeer::release(const HttpResponse &response)
{
    // The list is emptied before answering, so a request held from now on waits for the next
    // release().
    const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
    for (const auto &socket : held)
        if (socket)
            answer(socket, response);
}

void LoopbackHttpPeer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void LoopbackHttpPeer::onReadyRead(QTcpSocket *socket)
{
    // The buffer is dropped once a request is complete; later bytes on that connection are
    // ignored.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    // Headers can arrive in pieces; the buffer keeps them for the next call.
    if (headerEnd < 0)
        return;
    HttpRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.target = start.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped, and a repeated header keeps its last
        // value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing header gives 0, so the request counts as complete without a body.
    const int length = request.header("content-length").toInt();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    m_buffers.remove(socket);
    // The target "/a?b=1" is answered and recorded under the path "/a", with b=1 in the query.
    const QUrl target(QString::fromLatin1(request.target));
    request.path = target.path();
    request.query = QUrlQuery(target);
    m_requests << request;

    HttpResponse response;
    QList<HttpResponse> &queued = m_queued[request.path];
    if (!queued.isEmpty())
        response = queued.takeFirst();
    else if (m_standing.contains(request.path))
        response = m_standing.value(request.path);
    else
        response = {404, "{}", "application/json", false};
    // The answer is already chosen, so a slot calling respond() or enqueue() affects later
    // requests only. The socket is not yet in m_held, so release() from a slot does not reach it.
    emit requestReceived(request);
    if (response.hold)
        m_held << socket;
    else
        answer(socket, response);
}

void LoopbackHttpPeer::answer(QTcpSocket *socket, const HttpResponse &response)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    reply += "Content-Type: " + response.contentType + "\r\n";
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += response.body;
    socket->write(reply);
    // Closes only after the pending reply has been written.
    socket->disconnectFromHost();
}

} // namespace KVTest
