/*
 * A small HTTP server on the loopback interface that answers from tables the test fills, and can
 * misbehave on demand. onReadyRead() gathers each socket's bytes until a request is complete,
 * records and announces it, then hands it to answer() unless that method is stalled. answer()
 * tries redirects first, then endless bodies, then ordinary ones with ranges and planned
 * break-offs. Each answer ends by closing the connection, so a connection carries one request.
 */
#include "HttpPeer.h"

#include <QTcpSocket>

#include <memory>

// Names are compared without regard to case, and a repeated header gives its values in the order
// received.
QList<QByteArray> HttpPeer::Request::header(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            values << entry.second;
    }
    return values;
}

// Port 0 lets the system pick a free port, which port() and url() then report.
HttpPeer::HttpPeer(QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Sockets start out as children of the server; taking them over lets the destructor
            // find them.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

HttpPeer::~HttpPeer()
{
    // The sockets go first, while what their handlers use still exists.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        // Deleting a connected socket can emit disconnected, and that handler would touch the
        // buffers and schedule a second deletion.
        socket->disconnect(this);
        delete socket;
    }
}

quint16 HttpPeer::port() const
{
    return m_server.serverPort();
}

QString HttpPeer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpPeer::setBody(const QString &path, const QByteArray &body)
{
    m_bodies.insert(path, body);
}

void HttpPeer::setStatus(const QString &path, int status)
{
    m_status.insert(path, status);
}

void HttpPeer::setRedirect(const QString &from, const QString &to)
{
    m_redirects.insert(from, to);
}

// Applies to the next count GET requests that reach an ordinary body; redirects, endless bodies
// and HEAD requests do not use it up.
void HttpPeer::breakOffNext(int count, qint64 bytes)
{
    m_breakCount = count;
    m_breakBytes = bytes;
}

// A negative size lifts the rule for this start, while 0 sends the headers and no body.
void HttpPeer::breakRangeStartingAt(qint64 rangeStart, qint64 bytes)
{
    if (bytes < 0)
        m_breakAtRange.remove(rangeStart);
    else
        m_breakAtRange.insert(rangeStart, bytes);
}

void HttpPeer::breakRangeEndingAt(qint64 rangeEnd, qint64 bytes)
{
    if (bytes < 0)
        m_breakAtRangeEnd.remove(rangeEnd);
    else
        m_breakAtRangeEnd.insert(rangeEnd, bytes);
}

void HttpPeer::setEndlessBody(const QString &path, qint64 limit)
{
    m_endless.insert(path, limit);
}

// Affects HEAD answers only. A negative length leaves Content-Length out, so a HEAD can disagree
// with the GET or say nothing about size.
void HttpPeer::setHeadLength(const QString &path, qint64 length)
{
    m_headLength.insert(path, length);
}

QList<HttpPeer::Request> HttpPeer::requests(const QByteArray &method) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.method == method)
            found << request;
    }
    return found;
}

// A request may arrive in several pieces, so whatever is incomplete stays in the socket's buffer
// until the next call.
void HttpPeer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // "GET /a HTTP/1.1" gives method GET and path /a; value() yields an empty string where a
        // part is missing.
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // Lines without a name before the colon are skipped. Trimming also removes the
            // carriage return that splitting at the newline leaves.
            if (colon > 0)
                request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        const int length = request.header("Content-Length").value(0, "0").toInt();
        // With 100 bytes of head and a Content-Length of 5, nothing happens until 109 bytes are
        // there: head, blank line of 4, body. Without the header the body counts as empty.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_requests << request;
        emit requestReceived(request);
        // A stalled request is still recorded and signalled, but its socket stays open without an
        // answer. "*" stalls every method.
        if (stallMethod != "*" && stallMethod != request.method)
            answer(socket, request);
        return;
    }
}

void HttpPeer::answer(QTcpSocket *socket, const Request &request)
{
    const QString path = QString::fromUtf8(request.path);
    QByteArray head;
    auto addHeader = [&head](const QByteArray &name, const QByteArray &value) {
        head += name + ": " + value + "\r\n";
    };

    if (m_redirects.contains(path)) {
        QString to = m_redirects.value(path);
        // A target starting with a slash is on this server and is made a full URL; others are sent
        // as given.
        if (to.startsWith(QLatin1Char('/')))
            to = url(to);
        head = "HTTP/1.1 302 Found\r\n";
        addHeader("Location", to.toUtf8());
        addHeader("Content-Length", "0");
        addHeader("Connection", "close");
        socket->write(head + "\r\n");
        socket->disconnectFromHost();
        return;
    }

    if (m_endless.contains(path)) {
        head = "HTTP/1.1 200 OK\r\n";
        if (!acceptRanges.isEmpty())
            addHeader("Accept-Ranges", acceptRanges);
        // A HEAD announces a length only if a non-negative one was set. Other methods get chunked
        // encoding, which needs no length up front.
        if (request.method == "HEAD" && m_headLength.value(path, -1) >= 0)
            addHeader("Content-Length", QByteArray::number(m_headLength.value(path)));
        else if (request.method != "HEAD")
            addHeader("Transfer-Encoding", "chunked");
        addHeader("Content-Type", "application/octet-stream");
        addHeader("Connection", "close");
        socket->write(head + "\r\n");
        if (request.method == "HEAD")
            socket->disconnectFromHost();
        else
            stream(socket, m_endless.value(path));
        return;
    }

    const QByteArray whole = m_bodies.value(path);
    // A path with neither body nor status gives 404. A status set by the test wins over both
    // defaults, and unless it is 200 the Range header is ignored.
    int status = m_status.value(path, m_bodies.contains(path) ? 200 : 404);
    QByteArray body = whole;
    QByteArray contentRange;
    const QByteArray range = request.header("Range").value(0);
    qint64 rangeStart = -1;
    qint64 rangeEnd = -1;
    if (status == 200 && honourRange && range.startsWith("bytes=")) {
        const QList<QByteArray> bounds = range.mid(6).split('-');
        const qint64 from = bounds.value(0).toLongLong();
        // For a 100-byte body, "bytes=90-199" is clamped to 99, which sends 10 bytes with status
        // 206 and "bytes 90-99/100".
        const qint64 to = qMin<qint64>(bounds.value(1).toLongLong(), whole.size() - 1);
        rangeStart = from;
        // Kept as requested, not clamped, so breakRangeEndingAt() must be given the end the client
        // asks for, 199 in that example.
        rangeEnd = bounds.value(1).toLongLong();
        if (from > to || from >= whole.size()) {
            status = 416;
            body.clear();
        } else {
            status = 206;
            body = whole.mid(from, to - from + 1);
            contentRange = "bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" +
                           QByteArray::number(whole.size());
        }
    }

    head = "HTTP/1.1 " + QByteArray::number(status) + (status < 400 ? " OK" : " Failed") + "\r\n";
    if (!acceptRanges.isEmpty())
        addHeader("Accept-Ranges", acceptRanges);
    if (!contentRange.isEmpty())
        addHeader("Content-Range", contentRange);
    // An entry in the table replaces the real size for HEAD, even when it is negative and so
    // suppresses the header.
    if (request.method == "HEAD" && m_headLength.contains(path)) {
        if (m_headLength.value(path) >= 0)
            addHeader("Content-Length", QByteArray::number(m_headLength.value(path)));
    } else if (announceLength) {
        addHeader("Content-Length", QByteArray::number(body.size()));
    }
    addHeader("Connection", "close");
    socket->write(head + "\r\n");

    if (request.method != "HEAD") {
        // Later rules override earlier ones: the range's end beats its start, and a pending
        // breakOffNext() beats both.
        qint64 cut = -1;
        if (m_breakAtRange.contains(rangeStart))
            cut = m_breakAtRange.value(rangeStart);
        if (m_breakAtRangeEnd.contains(rangeEnd))
            cut = m_breakAtRangeEnd.value(rangeEnd);
        if (request.method == "GET" && m_breakCount > 0) {
            --m_breakCount;
            cut = m_breakBytes;
        }
        // The headers already announced the full size, so the client sees the connection end
        // early. A cut at or beyond the body's size changes nothing.
        if (cut >= 0 && cut < body.size())
            body.truncate(cut);
        socket->write(body);
    }
    // Closes only after the pending data has been written.
    socket->disconnectFromHost();
}

// Sends whole 64 KiB chunks until the limit is reached, so the limit is rounded up: 100000 bytes
// gives two chunks, 131072 bytes. No final empty chunk follows, so the body ends unfinished.
void HttpPeer::stream(QTcpSocket *socket, qint64 limit)
{
    static const QByteArray chunk =
        QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
    // Shared pointers, because connect() stores its own copy of the lambda, and that copy and the
    // direct call below must see the same count and connection.
    auto sent = std::make_shared<qint64>(0);
    auto pumping = std::make_shared<QMetaObject::Connection>();
    auto pump = [this, socket, limit, sent, pumping] {
        // Stops at about four chunks waiting in the socket, so a slow reader does not make memory
        // grow; bytesWritten resumes it.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size()) {
            if (*sent >= limit) {
                disconnect(*pumping);
                socket->disconnectFromHost();
                return;
            }
            socket->write(chunk);
            *sent += 64 * 1024;
            m_streamed += 64 * 1024;
            emit streamed(m_streamed);
        }
    };
    *pumping = connect(socket, &QTcpSocket::bytesWritten, this, pump);
    // The first call starts the flow, as no bytes of the body are under way yet. It comes after
    // connect() so that the connection it may have to cut is already stored.
    pump();
}
