#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace KVTest {

// One request as the peer received it. Header names are lower case.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Left unanswered until release() or the peer goes away.
    bool hold = false;
};

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers by path, one
// connection per request, and records every request. Answers queued for a
// path with enqueue() go first, one each; then the path's standing answer;
// 404 for unknown paths.
class LoopbackHttpPeer : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackHttpPeer(QObject *parent = nullptr);
    ~LoopbackHttpPeer() override;

    [[nodiscard]] bool listen();
    quint16 port() const;
    // http://127.0.0.1:<port><path>
    QUrl url(const QString &path = QString()) const;

    void respond(const QString &path, const HttpResponse &response);
    void enqueue(const QString &path, const HttpResponse &response);

    QList<HttpRequest> requests() const;
    QList<HttpRequest> requests(const QString &path) const;
    void clearRequests();

    // Requests held unanswered; release() answers them in order.
    int held() const;
    void release(const HttpResponse &response);

signals:
    void requestReceived(const KVTest::HttpRequest &request);

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    static void answer(QTcpSocket *socket, const HttpResponse &response);

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, HttpResponse> m_standing;
    QHash<QString, QList<HttpResponse>> m_queued;
    QList<HttpRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace KVTest
