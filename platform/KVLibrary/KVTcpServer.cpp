/*
 * Accepts network displays on the loopback address and turns their lines of JSON into signals.
 * accept() registers each socket in m_clients, read() collects its bytes and cuts them at
 * newlines, and handleLine() checks one message and emits the matching signal. A client must send
 * a valid hello before its key and dial events count. Bad lines are logged and skipped while the
 * connection stays open.
 */
#include "KVLibrary/KVTcpServer.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>
#include <limits>

namespace {
KVTcpServer *theInstance = nullptr;

QString peerName(const QTcpSocket *socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

// An integral JSON number within int range.
bool readInt(const QJsonValue &value, int *out)
{
    if (!value.isDouble())
        return false;
    // Accepts 3.0 but refuses 3.5 and 2147483648. On refusal *out keeps its value.
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return false;
    *out = int(number);
    return true;
}

// One to four hexadecimal digits given as a string: "1a2b" passes, while the number 12 and "12345"
// do not.
bool isHexId(const QJsonValue &value)
{
    const QString text = value.toString();
    if (!value.isString() || text.isEmpty() || text.size() > 4)
        return false;
    bool ok = false;
    text.toUInt(&ok, 16);
    return ok;
}
} // namespace

// Creates the server on first use and returns it even if listening failed; isListening() tells.
// After release() the next call makes a new one.
KVTcpServer *KVTcpServer::instance()
{
    if (!theInstance) {
        theInstance = new KVTcpServer;
        theInstance->listen(defaultPort);
    }
    return theInstance;
}

void KVTcpServer::release()
{
    delete theInstance;
    theInstance = nullptr;
}

KVTcpServer::KVTcpServer()
    : m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &KVTcpServer::accept);
}

KVTcpServer::~KVTcpServer()
{
    closeClients();
}

// Also serves to change the port: the present clients are cut off first, even if the new port then
// cannot be taken. Port 0 lets the system choose one, which serverPort() reports.
bool KVTcpServer::listen(quint16 port)
{
    closeClients();
    m_server->close();
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        log(QStringLiteral("Network display server cannot listen on 127.0.0.1:%1: %2")
                .arg(port)
                .arg(m_server->errorString()));
        return false;
    }
    return true;
}

bool KVTcpServer::isListening() const
{
    return m_server->isListening();
}

quint16 KVTcpServer::serverPort() const
{
    return m_server->serverPort();
}

// Empties the map and disconnects the signals before abort(), which would otherwise run the
// disconnected handler. Clients closed this way therefore cause no sigClientDisconnected.
void KVTcpServer::closeClients()
{
    const auto sockets = m_clients.keys();
    m_clients.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void KVTcpServer::accept()
{
    // Several connections may be waiting behind one signal, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_clients.insert(socket, Client());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto it = m_clients.constFind(socket);
            if (it == m_clients.constEnd())
                return;
            // Read before the entry is erased. Only a client announced by sigClientConnected is
            // reported as gone, and the socket stays valid during that signal because its deletion
            // is deferred.
            const bool greeted = it->greeted;
            m_clients.erase(it);
            log(QStringLiteral("Network display %1 disconnected").arg(peerName(socket)));
            if (greeted)
                emit sigClientDisconnected(socket);
            socket->deleteLater();
        });
    }
}

// TCP does not keep message borders, so one call may bring half a line or several. Complete lines
// are handled in order and an unfinished rest waits in the buffer for the next call.
void KVTcpServer::read(QTcpSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    it->buffer += socket->readAll();
    for (;;) {
        it = m_clients.find(socket); // a handler may have dropped the client
        if (it == m_clients.end())
            return;
        Client &client = *it;
        const int end = client.buffer.indexOf('\n');
        if (end < 0) {
            // An unfinished line beyond the limit is logged once and its bytes are thrown away as
            // they come, which bounds the buffer. The discarding flag lasts until the newline
            // arrives; the line after it is handled normally.
            if (client.buffer.size() > maxLineLength) {
                if (!client.discarding)
                    drop(socket, QStringLiteral("line longer than %1 bytes").arg(maxLineLength));
                client.discarding = true;
                client.buffer.clear();
            }
            return;
        }
        const QByteArray line = client.buffer.left(end);
        // Removed before the line is handled, because a slot may close the clients and leave the
        // reference invalid.
        client.buffer.remove(0, end + 1);
        if (client.discarding) {
            client.discarding = false; // the end of the oversize line
            continue;
        }
        // Catches an oversize line whose newline came before the discarding state was entered.
        if (line.size() > maxLineLength) {
            drop(socket, QStringLiteral("line longer than %1 bytes").arg(maxLineLength));
            continue;
        }
        handleLine(socket, client, line);
    }
}

void KVTcpServer::handleLine(QTcpSocket *socket, Client &client, const QByteArray &line)
{
    if (line.trimmed().isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        drop(socket, QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject object = document.object();
    const QString event = object.value(QStringLiteral("event")).toString();
    // A missing payload or one of another type becomes an empty object, so the checks of required
    // fields below refuse it.
    const QJsonObject payload = object.value(QStringLiteral("payload")).toObject();

    if (event == QLatin1String("hello")) {
        const QJsonValue vid = payload.value(QStringLiteral("vid"));
        const QJsonValue pid = payload.value(QStringLiteral("pid"));
        const QJsonValue deviceID = payload.value(QStringLiteral("deviceID"));
        if (client.greeted) {
            drop(socket, QStringLiteral("second hello"));
        } else if (!isHexId(vid) || !isHexId(pid) || !deviceID.isString() || deviceID.toString().isEmpty()) {
            drop(socket, QStringLiteral("hello without hexadecimal vid, pid and a deviceID"));
        } else {
            // Set before the signal, since a slot may remove this client and `client` must not be
            // touched afterwards.
            client.greeted = true;
            log(QStringLiteral("Network display %1 connected: vid %2 pid %3 device \"%4\"")
                    .arg(peerName(socket), vid.toString(), pid.toString(), deviceID.toString()));
            emit sigClientConnected(socket, vid.toString(), pid.toString(), deviceID.toString());
        }
        return;
    }

    const bool known = event == QLatin1String("keyDown") || event == QLatin1String("keyUp")
                       || event == QLatin1String("dialDown") || event == QLatin1String("dialRotate");
    if (!known) {
        drop(socket, QStringLiteral("unknown event"));
        return;
    }
    if (!client.greeted) {
        drop(socket, QStringLiteral("\"%1\" before hello").arg(event));
        return;
    }
    int location = 0;
    if (!readInt(payload.value(QStringLiteral("actionLocation")), &location)) {
        drop(socket, QStringLiteral("\"%1\" without an integer actionLocation").arg(event));
        return;
    }
    if (event == QLatin1String("keyDown") || event == QLatin1String("keyUp")) {
        const bool down = event == QLatin1String("keyDown");
        // Without a keyEvent field, keyDown reports 1 and keyUp 0; an integer in the field
        // replaces that default.
        int keyEvent = down ? 1 : 0;
        if (payload.contains(QStringLiteral("keyEvent")) && !readInt(payload.value(QStringLiteral("keyEvent")), &keyEvent)) {
            drop(socket, QStringLiteral("\"%1\" with a keyEvent that is not an integer").arg(event));
            return;
        }
        if (down)
            emit sigClientKeyDown(socket, location, keyEvent);
        else
            emit sigClientKeyUp(socket, location, keyEvent);
    } else if (event == QLatin1String("dialDown")) {
        emit sigClientDialPressed(socket, location, 1);
    } else {
        int direction = 0;
        if (!readInt(payload.value(QStringLiteral("direction")), &direction)) {
            drop(socket, QStringLiteral("\"dialRotate\" without an integer direction"));
            return;
        }
        // The flag may be absent and then counts as false, but a JSON null is refused because it
        // is neither undefined nor a bool.
        const QJsonValue pressed = payload.value(QStringLiteral("pressed"));
        if (!pressed.isUndefined() && !pressed.isBool()) {
            drop(socket, QStringLiteral("\"dialRotate\" with a pressed flag that is not true or false"));
            return;
        }
        emit sigClientDialRotate(socket, location, direction, pressed.toBool(false));
    }
}

// Drops only the line: the socket, its buffer and its greeted state stay as they are.
void KVTcpServer::drop(QTcpSocket *socket, const QString &why)
{
    log(QStringLiteral("Network display %1: line dropped (%2)").arg(peerName(socket), why));
}

void KVTcpServer::log(const QString &text)
{
    qInfo().noquote() << text;
    emit sigPrintLog(text);
}
