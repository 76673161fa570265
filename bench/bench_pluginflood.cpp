// Plugin flood: N plugin clients, each registered with the uuid the plugin
// manager issued and owning the action on one visible key, send setTitle and
// setImage (72 x 72 PNG data URIs) in turn at a fixed rate for ten seconds
// from a thread of their own. Prints the messages handled per second, the
// time from sending a message to the first picture of its key queued for the
// device that includes it (a picture includes every message up to the title
// it shows), the seconds the program needs to drain after the senders stop,
// and resident memory before, at the peak and five seconds after. The same
// traffic received by a bare QWebSocketServer in the same run is the
// reference.
//
//   bench_pluginflood [clients] [messages per second per client] [seconds]
#include "KVBench.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "profiles/KVProfileManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kModel = QStringLiteral("Keyvane[Q48]");
const int kPictureVariants = 16;

QElapsedTimer &benchClock()
{
    static QElapsedTimer clock;
    return clock;
}

qint64 nowNs()
{
    return benchClock().nsecsElapsed();
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QString pngUri(int variant)
{
    QImage image(72, 72, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(variant * 360 / kPictureVariants, 200, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString actionUuid(int client)
{
    return QStringLiteral("com.example.bench.flood%1").arg(client);
}

QString actionId(int client)
{
    return QStringLiteral("F100D000-0000-0000-0000-%1").arg(client, 12, 10, QLatin1Char('0'));
}

QString contextOf(int client)
{
    return actionId(client).remove(QLatin1Char('-'));
}

// Message `sequence` of a client: even ones set the title "n<sequence>",
// odd ones a picture.
QString message(int client, qint64 sequence, const QStringList &pictures)
{
    if (sequence % 2 == 0)
        return QStringLiteral(R"({"event":"setTitle","context":"%1","payload":{"title":"n%2"}})")
            .arg(contextOf(client))
            .arg(sequence);
    return QStringLiteral(R"({"event":"setImage","context":"%1","payload":{"image":"%2"}})")
        .arg(contextOf(client), pictures.at(int(sequence / 2 % kPictureVariants)));
}

// The senders: a thread of their own with one socket per client. Each
// registers (when a uuid is given), then sends at the rate until the time is
// up; the send time of every message is kept.
class Senders : public QObject
{
public:
    Senders(const QUrl &url, const QStringList &uuids, int clients, int rate, int seconds)
        : url(url), uuids(uuids), clients(clients), rate(rate), seconds(seconds),
          sendNs(size_t(clients) * size_t(rate * seconds + 16))
    {
        for (int i = 0; i < kPictureVariants; ++i)
            pictures.append(pngUri(i));
    }

    void start()
    {
        for (int i = 0; i < clients; ++i) {
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            sockets.append(socket);
            connect(socket, &QWebSocket::connected, this, [this, socket, i] {
                if (!uuids.isEmpty())
                    socket->sendTextMessage(QStringLiteral(R"({"event":"registerPlugin","uuid":"%1"})").arg(uuids.at(i)));
                if (++connectedCount == clients)
                    allConnected = true;
            });
            socket->open(url);
        }
    }

    // Sends at the rate from now on; stops on its own.
    void flood()
    {
        sent.assign(size_t(clients), 0);
        floodStartNs = nowNs();
        auto *tick = new QTimer(this);
        tick->setTimerType(Qt::PreciseTimer);
        tick->setInterval(1);
        connect(tick, &QTimer::timeout, this, [this, tick] {
            const qint64 now = nowNs();
            const qint64 elapsedNs = now - floodStartNs;
            const qint64 total = qint64(rate) * seconds;
            const qint64 due = std::min(total, elapsedNs * rate / 1000000000LL + 1);
            for (int client = 0; client < clients; ++client) {
                while (sent[size_t(client)] < due) {
                    const qint64 sequence = sent[size_t(client)]++;
                    sendNs[size_t(client) * size_t(rate * seconds + 16) + size_t(sequence)].store(nowNs());
                    sockets.at(client)->sendTextMessage(message(client, sequence, pictures));
                }
            }
            if (due >= total) {
                tick->stop();
                for (QWebSocket *socket : std::as_const(sockets))
                    socket->flush();
                stopNs = nowNs();
                done = true;
            }
        });
        tick->start();
    }

    qint64 sentAt(int client, qint64 sequence) const
    {
        return sendNs[size_t(client) * size_t(rate * seconds + 16) + size_t(sequence)].load();
    }

    const QUrl url;
    const QStringList uuids;
    const int clients;
    const int rate;
    const int seconds;
    QStringList pictures;
    QList<QWebSocket *> sockets;
    std::vector<std::atomic<qint64>> sendNs;
    std::vector<qint64> sent;
    qint64 floodStartNs = 0;
    std::atomic<qint64> stopNs{0};
    std::atomic<int> connectedCount{0};
    std::atomic<bool> allConnected{false};
    std::atomic<bool> done{false};
};

// Runs the loop until done() or the time-out; false on time-out.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps the loop running for a while.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_pluginflood: %s\n", what);
    return 1;
}

// The traffic through the program: canvas, keys, device.
struct ProgramRun
{
    double handledPerSecond = 0;
    QList<double> latencyMs;
    double drainSeconds = -1;
    double residentBefore = 0;
    double residentPeak = 0;
    double residentAfter = 0;
};

// The same traffic received by a bare WebSocket server.
struct BareRun
{
    double handledPerSecond = 0;
    double drainSeconds = -1;
};

double percentile(QList<double> samples, double fraction)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples.at(std::min(qsizetype(samples.size() - 1), qsizetype(fraction * samples.size())));
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    benchClock().start();
    const QStringList arguments = app.arguments();
    const int clients = arguments.size() > 1 ? arguments.at(1).toInt() : 10;
    const int rate = arguments.size() > 2 ? arguments.at(2).toInt() : 1000;
    const int seconds = arguments.size() > 3 ? arguments.at(3).toInt() : 10;
    if (clients < 1 || clients > 15 || rate < 2 || seconds < 1)
        return fail("usage: bench_pluginflood [clients 1-15] [rate >= 2] [seconds >= 1]");
    const QString label = QStringLiteral("pluginflood.%1x%2").arg(clients).arg(rate);

    // One plugin per client, each with the action of one key.
    KVPluginManager *manager = KVPluginManager::instance();
    KVPluginServer *server = KVPluginServer::instance();
    QStringList uuids;
    QJsonObject actions;
    for (int i = 0; i < clients; ++i) {
        const QString name = QStringLiteral("benchflood%1.kvPlugin").arg(i);
        const QString folder = Utilities::getKeyvanePluginsPath() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        QFile manifest(folder + QStringLiteral("/manifest.json"));
        if (!manifest.open(QIODevice::WriteOnly))
            return fail("no plugin folder");
        manifest.write(QJsonDocument(QJsonObject{{"Name", "Flood"},
                                                 {"CodePath", "plugin.js"},
                                                 {"Actions", QJsonArray{QJsonObject{{"UUID", actionUuid(i)}}}}})
                           .toJson());
        manifest.close();
        manager->loadPlugin(folder);
        while (!manager->getPluginCode(QString(), folder).pluginUUID.isEmpty())
            manager->onUninstallPlugin(name, QFileInfo(folder).absolutePath());
        PluginCode code;
        code.pluginUUID = manager->getPluginUUID();
        code.pluginName = name;
        code.pluginPath = folder;
        code.codePath = folder + QStringLiteral("/plugin.js");
        manager->setPluginCode(code.pluginUUID, code);
        uuids.append(code.pluginUUID);
        actions.insert(QStringLiteral("%1,%2").arg(i % 5).arg(i / 5),
                       QJsonObject{{"UUID", actionUuid(i)},
                                   {"ActionID", actionId(i)},
                                   {"Name", "flood"},
                                   {"State", 0},
                                   {"States", QJsonArray{QJsonObject()}},
                                   {"Settings", QJsonObject()}});
    }

    KVProfileManager *store = KVProfileManager::instance();
    Utilities::saveCurrentDevice(kModel);
    ProfileData profile = store->createProfile(kModel, QString());
    Utilities::saveDeviceConfig(kModel, profile.profileName, profile.profilePath, "", "");
    QJsonObject document = profile.doc.object();
    document.insert("Actions", actions);
    profile.doc.setObject(document);
    if (!store->saveProfileData(profile))
        return fail("no profile");

    KVActionCanvasWidget canvas;
    QObject::connect(server, &KVPluginServer::sigSetTitle, &canvas, &KVActionCanvasWidget::onSetTitle);
    QObject::connect(server, &KVPluginServer::sigSetImage, &canvas, &KVActionCanvasWidget::onSetImage);
    qint64 handled = 0;
    QObject::connect(server, &KVPluginServer::sigSetTitle, &canvas, [&] { ++handled; });
    QObject::connect(server, &KVPluginServer::sigSetImage, &canvas, [&] { ++handled; });
    canvas.updateCurrentWidgetDisplay(kModel, "", true);
    canvas.resize(800, 500);
    canvas.show();
    KVDeviceDisplayWidget *view = canvas.getCurrentDisplayWidget();
    if (!view)
        return fail("no view");
    VirtualDeviceRegistry::instance()->detachAll();
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1300, 0x5000, "SN");
    view->openDevice(keypad->vid(), keypad->pid(), "SN", 0, 0, 0);
    if (!waitFor([&] { return view->getCurrentDevice()->isHidDeviceOpen(); }, 5000))
        return fail("the virtual keypad does not open");

    // The key of each client and the pictures queued for it.
    QList<KVActionCanvasLabel *> keys;
    for (int i = 0; i < clients; ++i) {
        const int location = Utilities::getLocationByCoordinates(kModel, QStringLiteral("%1,%2").arg(i % 5).arg(i / 5));
        KVActionCanvasLabel *found = nullptr;
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            if (key->getLocation() == location)
                found = key;
        }
        if (!found || !found->haveAction() || found->getContext() != contextOf(i))
            return fail("a key holds no action of its client");
        keys.append(found);
    }

    // Server port: a taken one is replaced half a second later.
    spin(700);
    const QUrl programUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server->getServerPort()));
    QThread senderThread;
    senderThread.start();
    auto senders = std::make_unique<Senders>(programUrl, uuids, clients, rate, seconds);
    senders->moveToThread(&senderThread);
    QMetaObject::invokeMethod(senders.get(), [&] { senders->start(); });
    if (!waitFor([&] { return senders->allConnected.load(); }, 10000))
        return fail("the clients did not connect");
    if (!waitFor(
            [&] {
                for (const QString &uuid : std::as_const(uuids)) {
                    if (!manager->getPluginCode(uuid).webSocket)
                        return false;
                }
                return true;
            },
            10000))
        return fail("the clients did not register");
    for (int i = 0; i < clients; ++i)
        server->willAppear(actionUuid(i), contextOf(i), kModel, QJsonObject(), i % 5, i / 5, 0, false);
    spin(300);

    // Latency: a picture of a key includes every message up to the title it shows.
    ProgramRun program;
    std::vector<qint64> covered(size_t(clients), -1);
    std::vector<qint64> lastQueuedNs(size_t(clients), 0);
    qint64 picturesQueued = 0;
    for (int i = 0; i < clients; ++i) {
        QObject::connect(keys.at(i), &KVActionCanvasLabel::sigSendImageData, &canvas, [&, i] {
            const qint64 now = nowNs();
            lastQueuedNs[size_t(i)] = now;
            if (++picturesQueued % 500 == 0)
                keypad->clearRecords(); // the bench keeps no packet history
            const QString title = keys.at(i)->getTmpDisplayString();
            if (!title.startsWith(QLatin1Char('n')))
                return;
            const qint64 upTo = title.mid(1).toLongLong();
            for (qint64 sequence = covered[size_t(i)] + 1; sequence <= upTo; ++sequence)
                program.latencyMs.append((now - senders->sentAt(i, sequence)) / 1e6);
            covered[size_t(i)] = std::max(covered[size_t(i)], upTo);
        });
    }

    program.residentBefore = residentMb();
    program.residentPeak = program.residentBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &canvas,
                     [&] { program.residentPeak = std::max(program.residentPeak, residentMb()); });
    sampler.start(100);

    const qint64 total = qint64(clients) * rate * seconds;
    const qint64 handledBefore = handled;
    const qint64 floodStart = nowNs();
    QMetaObject::invokeMethod(senders.get(), [&] { senders->flood(); });
    const bool drained = waitFor(
        [&] {
            if (!senders->done.load() || handled - handledBefore < total)
                return false;
            // Every key shows its last title.
            for (int i = 0; i < clients; ++i) {
                if (covered[size_t(i)] < qint64(rate) * seconds - 2)
                    return false;
            }
            return true;
        },
        seconds * 1000 + 600000);
    if (!drained)
        return fail("the program did not handle every message");
    qint64 lastPicture = 0;
    for (qint64 at : lastQueuedNs)
        lastPicture = std::max(lastPicture, at);
    program.drainSeconds = std::max<qint64>(0, lastPicture - senders->stopNs.load()) / 1e9;
    program.handledPerSecond = total / ((lastPicture - floodStart) / 1e9);
    program.residentPeak = std::max(program.residentPeak, residentMb());
    spin(5000);
    sampler.stop();
    program.residentAfter = residentMb();

    QMetaObject::invokeMethod(senders.get(), [&] { senders.reset(); }, Qt::BlockingQueuedConnection);

    // The reference: a bare server receiving the same traffic.
    BareRun bare;
    {
        QWebSocketServer bareServer(QStringLiteral("bare"), QWebSocketServer::NonSecureMode);
        if (!bareServer.listen(QHostAddress::LocalHost, 0))
            return fail("the bare server does not listen");
        qint64 received = 0;
        qint64 lastReceivedNs = 0;
        QList<QWebSocket *> accepted;
        QObject::connect(&bareServer, &QWebSocketServer::newConnection, &bareServer, [&] {
            while (QWebSocket *socket = bareServer.nextPendingConnection()) {
                accepted.append(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&](const QString &) {
                    ++received;
                    lastReceivedNs = nowNs();
                });
            }
        });
        const QUrl bareUrl(QStringLiteral("ws://127.0.0.1:%1").arg(bareServer.serverPort()));
        auto bareSenders = std::make_unique<Senders>(bareUrl, QStringList(), clients, rate, seconds);
        bareSenders->moveToThread(&senderThread);
        QMetaObject::invokeMethod(bareSenders.get(), [&] { bareSenders->start(); });
        if (!waitFor([&] { return bareSenders->allConnected.load() && accepted.size() == clients; }, 10000))
            return fail("the bare clients did not connect");
        const qint64 bareStart = nowNs();
        QMetaObject::invokeMethod(bareSenders.get(), [&] { bareSenders->flood(); });
        if (!waitFor([&] { return bareSenders->done.load() && received >= total; }, seconds * 1000 + 60000))
            return fail("the bare server did not receive every message");
        bare.drainSeconds = std::max<qint64>(0, lastReceivedNs - bareSenders->stopNs.load()) / 1e9;
        bare.handledPerSecond = total / ((lastReceivedNs - bareStart) / 1e9);
        QMetaObject::invokeMethod(bareSenders.get(), [&] { bareSenders.reset(); }, Qt::BlockingQueuedConnection);
        qDeleteAll(accepted);
    }
    senderThread.quit();
    senderThread.wait();

    const double p50 = percentile(program.latencyMs, 0.5);
    const double p99 = percentile(program.latencyMs, 0.99);
    bool met = true;
    KVBench::report(label + QStringLiteral(".handled_per_s"), {program.handledPerSecond}, QStringLiteral("1/s"));
    KVBench::report(label + QStringLiteral(".bare_server.handled_per_s"), {bare.handledPerSecond},
                    QStringLiteral("1/s"));
    KVBench::report(label + QStringLiteral(".send_to_queued.p50"), {p50}, QStringLiteral("ms"));
    met = KVBench::report(label + QStringLiteral(".send_to_queued.p99"), {p99}, QStringLiteral("ms"),
                          KVBench::Goal::AtMost, 50.0)
          && met;
    met = KVBench::report(label + QStringLiteral(".drain"), {program.drainSeconds}, QStringLiteral("s"),
                          KVBench::Goal::AtMost, 1.0)
          && met;
    KVBench::report(label + QStringLiteral(".bare_server.drain"), {bare.drainSeconds}, QStringLiteral("s"));
    KVBench::report(label + QStringLiteral(".resident_before"), {program.residentBefore}, QStringLiteral("MB"));
    KVBench::report(label + QStringLiteral(".resident_peak"), {program.residentPeak}, QStringLiteral("MB"));
    KVBench::report(label + QStringLiteral(".resident_after_5s"), {program.residentAfter}, QStringLiteral("MB"));
    met = KVBench::report(label + QStringLiteral(".resident_after_vs_before"),
                          {program.residentAfter / program.residentBefore}, QStringLiteral("ratio"),
                          KVBench::Goal::AtMost, 1.15)
          && met;
    Q_UNUSED(met);
    VirtualDeviceRegistry::instance()->detachAll();
    return 0;
}
