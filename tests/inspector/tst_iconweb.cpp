/*
 * Fetches web icons for a key from small local HTTP servers and checks the order of the requests
 * as well as the picture the key ends up with. A test fills a server's table, gives the preview an
 * address, waits for the requests to end and reads the stored picture back through the manifest.
 * The chain asks for the page, then for the first icon link it recognises there, and falls back to
 * /favicon.ico. Distinct colours show which reply was used.
 */
#include "KeyPictureFixture.h"

#include "download/Downloader.h"
#include "inspector/kvactionpropertyinspectorlabel.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

using namespace KeySlotFixture;
using namespace KeyPictureFixture;

namespace {

const char *kRed = "com.example.icon.red";

// A small HTTP server on 127.0.0.1: answers GET requests from its table
// (404 otherwise) and records each request path. Anything that is no
// HTTP request (a TLS handshake) is dropped unrecorded.
class IconServer : public QObject
{
public:
    IconServer()
    {
        // No port is given, so the system picks a free one and several servers can run side by
        // side.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }
    QString address() const { return QStringLiteral("localhost:%1").arg(port()); }
    void serve(const QString &path, const QByteArray &type, const QByteArray &body) { routes[path] = {type, body}; }

    QStringList requests;

private:
    // Data may arrive in pieces, so it is gathered per socket until the blank line that ends the
    // request header. Fewer than four bytes cannot be judged yet; from four on, anything but "GET
    // " is cut off.
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = pending[socket];
        buffer += socket->readAll();
        if (!buffer.startsWith("GET ")) {
            if (buffer.size() >= 4) {
                pending.remove(socket);
                socket->abort();
            }
            return;
        }
        if (!buffer.contains("\r\n\r\n"))
            return;
        // "GET /a.png HTTP/1.1" split at the blanks has /a.png as its second part. The path must
        // be copied out before pending.remove, which destroys the array that buffer refers to.
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        pending.remove(socket);
        requests << path;
        QByteArray reply;
        if (routes.contains(path)) {
            const auto &route = routes[path];
            reply = "HTTP/1.1 200 OK\r\nContent-Type: " + route.first + "\r\nContent-Length: "
                    + QByteArray::number(route.second.size()) + "\r\nConnection: close\r\n\r\n" + route.second;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        socket->write(reply);
        // disconnectFromHost still sends what write has queued, whereas abort would throw it away.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QMap<QString, QPair<QByteArray, QByteArray>> routes;
    QHash<QTcpSocket *, QByteArray> pending;
};

// An ICO file of uncompressed 32-bit images, in the order given.
QByteArray icoFile(const QList<QImage> &images)
{
    // The format is a 6-byte header, one 16-byte entry per image and then the image data, so the
    // two parts grow separately and are joined at the end. u16 and u32 write the low byte first,
    // as the format demands.
    QByteArray header;
    QByteArray data;
    const int count = int(images.size());
    const auto u16 = [](QByteArray &out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray &out, quint32 v) {
        u16(out, quint16(v & 0xffff));
        u16(out, quint16(v >> 16));
    };
    u16(header, 0);
    u16(header, 1);
    u16(header, quint16(count));
    // The first image starts right behind the entries: at 22 for one image, at 38 for two. If it
    // is 16 x 16, it takes 40 + 1024 + 64 = 1128 bytes, and the second starts at 1166.
    quint32 offset = 6 + 16 * count;
    for (const QImage &source : images) {
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width();
        const int h = image.height();
        QByteArray dib;
        u32(dib, 40);
        u32(dib, quint32(w));
        // The height counts colour rows and mask rows together, so 16 becomes 32.
        u32(dib, quint32(2 * h));
        u16(dib, 1);
        u16(dib, 32);
        u32(dib, 0);
        u32(dib, 0);
        u32(dib, 0);
        u32(dib, 0);
        u32(dib, 0);
        u32(dib, 0);
        // Bitmap rows run from bottom to top, with each pixel stored as blue, green, red, alpha.
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                const QRgb p = image.pixel(x, y);
                dib.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p))).append(char(qAlpha(p)));
            }
        }
        // The mask has one bit per pixel and rows padded to 32 bits: a width of 16 gives (47 / 32)
        // * 4 = 4 bytes. All zeros mask nothing out, so the alpha values decide.
        const int maskRow = ((w + 31) / 32) * 4;
        dib.append(QByteArray(maskRow * h, '\0'));
        header.append(char(w)).append(char(h)).append('\0').append('\0');
        u16(header, 1);
        u16(header, 32);
        u32(header, quint32(dib.size()));
        u32(header, offset);
        offset += quint32(dib.size());
        data += dib;
    }
    return header + data;
}

QByteArray page(const QString &head)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title>%1</head><body>hi</body></html>\n")
        .arg(head)
        .toUtf8();
}

} // namespace

class TestIconWeb : public QObject
{
    Q_OBJECT

    std::unique_ptr<Key> key;
    std::unique_ptr<KVActionPropertyInspectorLabel> preview;
    std::unique_ptr<IconServer> server;

    QString stateImage()
    {
        return storedStateImage((*key)->getActionData().coordinates);
    }

    // A null image stands for "no icon stored": the action's own picture is named without .png, so
    // the suffix tells a saved picture from the default.
    QImage keyPicture()
    {
        const QString name = stateImage();
        return name.endsWith(".png") ? QImage(profilePath() + "/Images/" + name) : QImage();
    }

    // Runs one chain to its end: the last request is `last` and nothing follows.
    bool chainEndsWith(const QString &last)
    {
        if (!QTest::qWaitFor([&] { return !server->requests.isEmpty() && server->requests.last() == last; }, 15000))
            return false;
        const int seen = int(server->requests.size());
        // A further request would follow soon after the expected last one, so the count has to
        // hold still for 300 ms.
        QTest::qWait(300);
        return server->requests.size() == seen;
    }

private slots:
    void initTestCase()
    {
        KVTest::storeSetting("KeyvaneServices/OnlineProbeHost", "localhost");
    }

    void init()
    {
        makeProfile();
        // Stored again for each test because offlineOrUnboundSendsNothing changes it, and a failed
        // check there would return before the value is put back.
        KVTest::storeSetting("KeyvaneServices/OnlineProbeHost", "localhost");
        const QString folder = plugin(
            "icons.kvPlugin",
            QJsonArray{QJsonObject{{"UUID", kRed}, {"States", QJsonArray{QJsonObject{{"Image", "Images/red"}}}}}});
        writePicture(folder + "/Images/red.png", Qt::red);
        key = std::make_unique<Key>("Keyvane[Q48]", 3);
        (*key)->setActionData(action(kRed));
        preview = std::make_unique<KVActionPropertyInspectorLabel>(nullptr);
        preview->setActionCanvasLabel(key->label.get());
        server = std::make_unique<IconServer>();
    }

    void cleanup()
    {
        // The preview goes first: it refers to the key's label and may still have requests open at
        // the server.
        preview.reset();
        key.reset();
        server.reset();
    }

    void cleanupTestCase() { KVProfileManager::release(); }

    void pageLinks_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("first link in document order")
            << "<link rel=\"apple-touch-icon\" href=\"/a.png\"><link rel=\"icon\" href=\"/b.png\">"
            << QStringList{"/", "/a.png"} << QColor(Qt::green);
        QTest::newRow("shortcut icon") << "<link rel=\"shortcut icon\" href=\"/b.png\">" << QStringList{"/", "/b.png"}
                                       << QColor(Qt::blue);
        QTest::newRow("relative link resolves against the page")
            << "<link rel=\"icon\" href=\"img/c.png\">" << QStringList{"/", "/img/c.png"} << QColor(Qt::yellow);
        // Links are recognised strictly by how they are written: this row puts another attribute
        // before rel, the next one uses single quotes, and both end at the favicon.
        QTest::newRow("type before rel is not a link, favicon")
            << "<link type=\"image/png\" rel=\"icon\" href=\"/a.png\">" << QStringList{"/", "/favicon.ico"}
            << QColor(Qt::cyan);
        QTest::newRow("single quotes are not a link, favicon")
            << "<link rel=\"icon\" href='/a.png'>" << QStringList{"/", "/favicon.ico"} << QColor(Qt::cyan);
        QTest::newRow("missing icon falls back to favicon")
            << "<link rel=\"icon\" href=\"/gone.png\">" << QStringList{"/", "/gone.png", "/favicon.ico"}
            << QColor(Qt::cyan);
    }

    void pageLinks()
    {
        QFETCH(QString, head);
        QFETCH(QStringList, requests);
        QFETCH(QColor, colour);
        server->serve("/", "text/html", page(head));
        server->serve("/a.png", "image/png", png(Qt::green, QSize(32, 32)));
        server->serve("/b.png", "image/png", png(Qt::blue, QSize(32, 32)));
        server->serve("/img/c.png", "image/png", png(Qt::yellow, QSize(32, 32)));
        // The favicon is 16 x 16 and the other icons are 32 x 32, so the point (8, 8) checked
        // below lies inside all of them.
        server->serve("/favicon.ico", "image/x-icon", icoFile({solid(Qt::cyan, QSize(16, 16))}));
        preview->tryToGetWebUrlIconUseLink(server->address());
        QVERIFY(chainEndsWith(requests.last()));
        QCOMPARE(server->requests, requests);
        // The server notes a request before the preview has handled the reply, so the picture has
        // to be polled for.
        QTRY_VERIFY(!keyPicture().isNull());
        QVERIFY(near(at(keyPicture(), 8, 8), colour));
    }

    void multiImageIcoGivesTheLast()
    {
        server->serve("/", "text/html", page("<link rel=\"icon\" href=\"/multi.ico\">"));
        server->serve("/multi.ico", "image/x-icon",
                      icoFile({solid(Qt::red, QSize(16, 16)), solid(Qt::blue, QSize(32, 32))}));
        preview->tryToGetWebUrlIconUseLink(server->address());
        QVERIFY(chainEndsWith("/multi.ico"));
        QTRY_COMPARE(keyPicture().size(), QSize(32, 32));
        QVERIFY(near(at(keyPicture(), 16, 16), Qt::blue));
    }

    // With no link in the page and no favicon the chain ends without an icon. A picture loaded by
    // the user must then stay, both name and file; failedChainResetsAFetchedIcon covers the
    // opposite case of an icon that came from the web.
    void noIconKeepsTheUsersPicture()
    {
        preview->loadPixmap(QPixmap::fromImage(solid(Qt::magenta, QSize(40, 40))));
        const QString chosen = stateImage();
        QVERIFY(chosen.endsWith(".png"));
        server->serve("/", "text/html", page(QString()));
        preview->tryToGetWebUrlIconUseLink(server->address());
        QVERIFY(chainEndsWith("/favicon.ico"));
        QCOMPARE(server->requests, QStringList({"/", "/favicon.ico"}));
        QCOMPARE(stateImage(), chosen);
        QVERIFY(QFile::exists(profilePath() + "/Images/" + chosen));
    }

    void failedChainResetsAFetchedIcon()
    {
        server->serve("/", "text/html", page("<link rel=\"icon\" href=\"/a.png\">"));
        server->serve("/a.png", "image/png", png(Qt::green, QSize(32, 32)));
        preview->tryToGetWebUrlIconUseLink(server->address());
        QVERIFY(chainEndsWith("/a.png"));
        QTRY_VERIFY(!keyPicture().isNull());

        IconServer empty;
        server->requests.clear();
        preview->tryToGetWebUrlIconUseLink(empty.address());
        QVERIFY(QTest::qWaitFor([&] { return empty.requests.contains("/favicon.ico"); }, 15000));
        QTRY_VERIFY(!stateImage().endsWith(".png"));
    }

    void localLinksOnlyToTheTypedHost()
    {
        IconServer other;
        other.serve("/a.png", "image/png", png(Qt::green, QSize(32, 32)));
        server->serve("/", "text/html",
                      page(QStringLiteral("<link rel=\"icon\" href=\"http://127.0.0.1:%1/a.png\">").arg(other.port())));
        preview->tryToGetWebUrlIconUseLink(server->address());
        QVERIFY(chainEndsWith("/favicon.ico"));
        QVERIFY(other.requests.isEmpty());
    }

    // The second chain starts right after the first and must replace it. The first page may still
    // be requested, but not its icon. The 300 ms give a late reply time to overwrite the blue
    // picture, which would fail the colour check.
    void newerChainWins()
    {
        IconServer second;
        second.serve("/", "text/html", page("<link rel=\"icon\" href=\"/b.png\">"));
        second.serve("/b.png", "image/png", png(Qt::blue, QSize(32, 32)));
        server->serve("/", "text/html", page("<link rel=\"icon\" href=\"/a.png\">"));
        server->serve("/a.png", "image/png", png(Qt::green, QSize(32, 32)));
        preview->tryToGetWebUrlIconUseLink(server->address());
        preview->tryToGetWebUrlIconUseLink(second.address());
        QVERIFY(QTest::qWaitFor([&] { return second.requests.contains("/b.png"); }, 15000));
        QTRY_VERIFY(!keyPicture().isNull());
        QTest::qWait(300);
        QVERIFY(near(at(keyPicture(), 8, 8), Qt::blue));
        QVERIFY(!server->requests.contains("/a.png"));
    }

    void offlineOrUnboundSendsNothing()
    {
        server->serve("/", "text/html", page(QString()));
        // Names under .invalid never resolve, so the probe fails without any need to cut the
        // network.
        KVTest::storeSetting("KeyvaneServices/OnlineProbeHost", "no-such-host.invalid");
        preview->tryToGetWebUrlIconUseLink(server->address());
        QTest::qWait(300);
        QVERIFY(server->requests.isEmpty());
        KVTest::storeSetting("KeyvaneServices/OnlineProbeHost", "localhost");
        // The probe host is valid again, so the missing key is the only reason left to send
        // nothing.
        preview->setActionCanvasLabel(nullptr);
        preview->tryToGetWebUrlIconUseLink(server->address());
        QTest::qWait(300);
        QVERIFY(server->requests.isEmpty());
    }
};

KV_TEST_MAIN(TestIconWeb)
#include "tst_iconweb.moc"
