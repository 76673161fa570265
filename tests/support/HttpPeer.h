#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for the
// network clients' tests. Every answer closes its connection. It serves
// bodies by path, and can be told how to answer HEAD and ranged GETs, to
// redirect, to break a transfer off, to stall and to fail with a status.
// Every request is recorded with its headers in arrival order.
class HttpPeer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Values of the header (name compared without regard to case).
        QList<QByteArray> header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const { return !header(name).isEmpty(); }
    };

    explicit HttpPeer(QObject *parent = nullptr);
    ~HttpPeer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString &path) const;

    // The body served for the path (GET, and the length HEAD announces).
    void setBody(const QString &path, const QByteArray &body);
    // An answer with this status (and the body set for the path, if any).
    void setStatus(const QString &path, int status);
    // Answers requests for `from` with a 302 to `to` (a path or an address).
    void setRedirect(const QString &from, const QString &to);

    // The value of "Accept-Ranges" in every answer; empty: no such header.
    QByteArray acceptRanges = "bytes";
    // Whether answers carry Content-Length (HEAD included).
    bool announceLength = true;
    // Whether a "Range" request gets 206 with that range; else 200 and all.
    bool honourRange = true;
    // Requests of this method ("*": every method) are taken and never answered.
    QByteArray stallMethod;
    // The next `count` GET answers send their headers and only `bytes` bytes
    // of their body, then close the connection.
    void breakOffNext(int count, qint64 bytes);
    // Every GET answer with a Range starting at `rangeStart` breaks off
    // after `bytes` bytes (-1: never).
    void breakRangeStartingAt(qint64 rangeStart, qint64 bytes);
    // Every GET answer with a Range ending at `rangeEnd` breaks off after
    // `bytes` bytes (-1: never).
    void breakRangeEndingAt(qint64 rangeEnd, qint64 bytes);

    // GET answers for the path stream a chunked body without end (HEAD
    // announces no length) until `limit` body bytes went out; then the
    // connection closes without the last chunk, so a download that does
    // not stop by itself ends in an error instead of running on.
    void setEndlessBody(const QString &path, qint64 limit);
    // HEAD answers for the path announce this length whatever GET sends
    // (-1: no length).
    void setHeadLength(const QString &path, qint64 length);
    // Body bytes sent by endless answers so far.
    qint64 streamedBytes() const { return m_streamed; }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const HttpPeer::Request &request);
    // An endless answer sent another chunk; `total` counts all of them.
    void streamed(qint64 total);

private:
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void stream(QTcpSocket *socket, qint64 limit);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, QByteArray> m_bodies;
    QHash<QString, int> m_status;
    QHash<QString, QString> m_redirects;
    QList<Request> m_requests;
    int m_breakCount = 0;
    qint64 m_breakBytes = 0;
    QHash<qint64, qint64> m_breakAtRange;
    QHash<qint64, qint64> m_breakAtRangeEnd;
    QHash<QString, qint64> m_endless;
    QHash<QString, qint64> m_headLength;
    qint64 m_streamed = 0;
};
