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
#include <QProcess>
#include <QDataStream>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Measures how a canvas with a virtual keypad keeps up with a flood of plugin messages, then sends
// the same load to a bare server for comparison. The executable plays two parts: started plainly
// it is the program under load, and started with --senders it is the child that holds the client
// sockets. The two talk in lines over the child's stdin and stdout (ready, go, done, quit), and
// the send times come back in a temporary file. Both read the same monotonic clock, so a picture's
// time in one process can be compared with a send time in the other. Titles carry the sequence
// number, which is how a queued picture tells which messages it covers.
const QString kModel = QStringLiteral("Keyvane[Q48]");
// The pictures are encoded once per variant before the flood and then reused in turn, so no PNG is
// encoded while messages are being sent.
const int kPictureVariants = 16;

// The monotonic clock, the same in the senders' process.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The second field of statm is the resident set in pages: 25600 pages of 4096 bytes give 100 MB.
// An unreadable file or a missing field gives 0.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Spreads the variants over the hue circle in integer steps: variant 1 gets hue 22, variant 15
// gets 337. A variant below kPictureVariants keeps the hue under 360, the range fromHsv accepts.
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

// The client number is padded with zeros to twelve decimal digits, so client 7 gets an id ending
// in 000000000007.
QString actionId(int client)
{
    return QStringLiteral("F100D000-0000-0000-0000-%1").arg(client, 12, 10, QLatin1Char('0'));
}

// The action id without its dashes. main compares it with the context the key reports before it
// starts the flood, because messages address their key by this string.
QString contextOf(int client)
{
    return actionId(client).remove(QLatin1Char('-'));
}

// Message `sequence` of a client: even ones set the title "n<sequence>",
// odd ones a picture.
QString message(int client, qint64 sequence, const QStringList &pictures)
{
    // Halving the sequence numbers the pictures on their own: sequence 1 takes variant 0, sequence
    // 3 variant 1, and sequence 33 is back at variant 0.
    if (sequence % 2 == 0)
        return QStringLiteral(R"({"event":"setTitle","context":"%1","payload":{"title":"n%2"}})")
            .arg(contextOf(client))
            .arg(sequence);
    return QStringLiteral(R"({"event":"setImage","context":"%1","payload":{"image":"%2"}})")
        .arg(contextOf(client), pictures.at(int(sequence / 2 % kPictureVariants)));
}

// The senders, in a process of their own so that their memory and CPU are
// not the program's: one socket per client. Each registers (when a uuid is
// given), then sends at the rate until the time is up; the send time of
// every message is kept.
class Senders : public QObject
{
public:
    // sendNs gets its full size here, since a vector of atomics cannot grow later. Each client has
    // a row of rate * seconds + 16 entries: 10 clients at 1000 per second for 10 seconds make 10
    // rows of 10016.
    Senders(const QUrl &url, const QStringList &uuids, int clients, int rate, int seconds)
        : url(url), uuids(uuids), clients(clients), rate(rate), seconds(seconds),
          sendNs(size_t(clients) * size_t(rate * seconds + 16))
    {
        for (int i = 0; i < kPictureVariants; ++i)
            pictures.append(pngUri(i));
    }

    // Returns before anything is connected; the event loop has to run until allConnected is set.
    // The sockets are children of this object and are deleted with it.
    void start()
    {
        for (int i = 0; i < clients; ++i) {
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            sockets.append(socket);
            connect(socket, &QWebSocket::connected, this, [this, socket, i] {
                // An empty uuid list is the bare server's case: no registration goes out, so what
                // that server receives is flood messages alone.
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
        // The tick only sets how often the backlog is looked at. The rate comes from the elapsed
        // time, so a late tick sends what it missed instead of lowering the rate.
        tick->setTimerType(Qt::PreciseTimer);
        tick->setInterval(1);
        connect(tick, &QTimer::timeout, this, [this, tick] {
            const qint64 now = nowNs();
            const qint64 elapsedNs = now - floodStartNs;
            const qint64 total = qint64(rate) * seconds;
            // How many messages each client should have sent by now. At 1000 per second, 2.5 ms
            // after the start gives 2 + 1 = 3; the added one makes message 0 due at once, and the
            // cap ends the flood at exactly rate * seconds.
            const qint64 due = std::min(total, elapsedNs * rate / 1000000000LL + 1);
            for (int client = 0; client < clients; ++client) {
                while (sent[size_t(client)] < due) {
                    const qint64 sequence = sent[size_t(client)]++;
                    // Stored before the message is handed to the socket, so the time spent in
                    // sendTextMessage and in the socket's buffer counts as latency.
                    sendNs[size_t(client) * size_t(rate * seconds + 16) + size_t(sequence)].store(nowNs());
                    sockets.at(client)->sendTextMessage(message(client, sequence, pictures));
                }
            }
            if (due >= total) {
                tick->stop();
                for (QWebSocket *socket : std::as_const(sockets))
                    socket->flush();
                // The stop time is set before done, because whoever sees done goes on to read it.
                stopNs = nowNs();
                done = true;
            }
        });
        tick->start();
    }

    // Uses the same row length as the store in flood(). The sequence has to be below rate *
    // seconds to name a message that was sent.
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
    // One row per client, indexed by sequence; an entry is the moment just before that message was
    // sent.
    std::vector<std::atomic<qint64>> sendNs;
    // The next sequence number for each client, which is also the number it has sent so far.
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
    // The condition is tested before the deadline, so one that already holds gives true whatever
    // the time-out. Sockets, timers and process output advance here because the calling thread's
    // events are processed between the tests.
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
    // Stays at -1 until the drain has been measured; a measured value is never negative.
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

// Sorts its own copy, so the caller's order is kept. The index is cut down to a whole number: 5
// samples at 0.5 give index 2, the middle one. The upper bound covers a fraction of 1, and an
// empty list gives 0.
double percentile(QList<double> samples, double fraction)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples.at(std::min(qsizetype(samples.size() - 1), qsizetype(fraction * samples.size())));
}

// This program started again as the senders: connects, prints "ready",
// floods on "go", writes the stop time and every send time to the file,
// prints "done" and keeps its connections until "quit" or the end of input.
int runSenders(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Eight counts the program name and --senders; then come url, clients, rate, seconds, file and
    // uuids. Each stage that fails returns its own exit code, from 2 to 6.
    if (arguments.size() < 8)
        return 2;
    const QUrl url(arguments.at(2));
    const int clients = arguments.at(3).toInt();
    const int rate = arguments.at(4).toInt();
    const int seconds = arguments.at(5).toInt();
    const QString out = arguments.at(6);
    // A single dash stands for no uuids, which keeps the argument count the same for both kinds of
    // run.
    const QStringList uuids = arguments.at(7) == QLatin1String("-") ? QStringList() : arguments.at(7).split(',');
    Senders senders(url, uuids, clients, rate, seconds);
    senders.start();
    if (!waitFor([&] { return senders.allConnected.load(); }, 10000))
        return 3;
    // endl also flushes. Standard output is a pipe here, and the parent waits for the complete
    // line.
    std::cout << "ready" << std::endl;
    std::atomic<bool> go{false};
    std::atomic<bool> quit{false};
    // getline blocks, so it gets a thread of its own while the main thread keeps the sockets
    // going. Leaving the loop sets quit in both cases, on the word "quit" and at the end of input,
    // so the child also ends when its parent is gone.
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "go")
                go = true;
            else if (line == "quit")
                break;
        }
        quit = true;
    });
    input.detach();
    // quit wins over go: if both have arrived by now, nothing is sent.
    if (!waitFor([&] { return go.load() || quit.load(); }, 600000) || quit)
        return 4;
    senders.flood();
    if (!waitFor([&] { return senders.done.load(); }, seconds * 1000 + 600000))
        return 5;
    // Until the sockets have written everything.
    waitFor([&] {
        for (QWebSocket *socket : std::as_const(senders.sockets)) {
            if (socket->bytesToWrite() > 0)
                return false;
        }
        return true;
    }, 60000);
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return 6;
    QDataStream stream(&file);
    // The layout readTimes() expects: the stop time, then client after client, each with rate *
    // seconds times in sequence order. The 16 spare entries of a row are left out.
    stream << senders.stopNs.load();
    for (int client = 0; client < clients; ++client) {
        for (qint64 sequence = 0; sequence < qint64(rate) * seconds; ++sequence)
            stream << senders.sentAt(client, sequence);
    }
    // Closed before "done" is printed, since the parent opens the file as soon as it has read that
    // line.
    file.close();
    std::cout << "done" << std::endl;
    // Returning would destroy the sockets. Waiting here keeps the clients connected while the
    // program drains and its memory is sampled.
    waitFor([&] { return quit.load(); }, 600000);
    return 0;
}

// The senders' process, seen from the program.
class SenderProcess
{
public:
    SenderProcess(const QUrl &url, const QStringList &uuids, int clients, int rate, int seconds)
        : clients(clients), perClient(qint64(rate) * seconds)
    {
        // A temporary file has no name until it is opened, and the name is passed to the child
        // below.
        file.open();
        // Starts this same executable; the --senders argument makes main branch into runSenders.
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--senders"), url.toString(), QString::number(clients),
                              QString::number(rate), QString::number(seconds), file.fileName(),
                              uuids.isEmpty() ? QStringLiteral("-") : uuids.join(',')});
        // The child's errors go straight to this program's stderr, and its stdout is left for the
        // lines that waitForLine reads.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }

    // Asks first, then kills after ten seconds. Waiting here means the child has normally ended
    // before the members, among them the temporary file it writes to, are destroyed.
    ~SenderProcess()
    {
        process.write("quit\n");
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(1000);
    }

    // Runs the loop until the process printed the line; false otherwise.
    bool waitForLine(const QByteArray &expected, int timeoutMs)
    {
        // Lines other than the expected one are read and dropped. A child that has exited ends the
        // wait early, and the state check after it turns that into false, so a failed start does
        // not use up the whole time-out.
        return waitFor(
            [&] {
                while (process.canReadLine()) {
                    if (process.readLine().trimmed() == expected)
                        return true;
                }
                return process.state() == QProcess::NotRunning;
            },
            timeoutMs)
               && process.state() != QProcess::NotRunning;
    }

    void go() { process.write("go\n"); }

    // Reads the stop time and the send times once the process is done.
    bool readTimes()
    {
        QFile in(file.fileName());
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QDataStream stream(&in);
        stream >> stopNs;
        // Rows here are perClient long, without the spare entries the sender keeps, so sentAt
        // indexes with a different row length than Senders does.
        sendNs.resize(size_t(clients * perClient));
        for (qint64 &at : sendNs)
            stream >> at;
        // A file that is too short puts the stream in an error state, so a partial set of times is
        // reported as a failure.
        return stream.status() == QDataStream::Ok;
    }

    qint64 sentAt(int client, qint64 sequence) const { return sendNs[size_t(client * perClient + sequence)]; }

    const int clients;
    const qint64 perClient;
    QProcess process;
    QTemporaryFile file;
    qint64 stopNs = 0;
    std::vector<qint64> sendNs;
};

// A picture queued for the key of a client: the newest title it shows.
struct QueuedPicture
{
    int client;
    // Sequence number read from the title, so always that of a setTitle message.
    qint64 upTo;
    qint64 atNs;
};

} // namespace

int main(int argc, char *argv[])
{
    // Decided before anything else is set up: the child needs neither a profile nor a canvas, and
    // it runs on a QCoreApplication.
    if (argc > 1 && qstrcmp(argv[1], "--senders") == 0)
        return runSenders(argc, argv);

    KVBench::isolate();
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // With the defaults, 10 clients at 1000 per second for 10 seconds make 100000 messages.
    const int clients = arguments.size() > 1 ? arguments.at(1).toInt() : 10;
    const int rate = arguments.size() > 2 ? arguments.at(2).toInt() : 1000;
    const int seconds = arguments.size() > 3 ? arguments.at(3).toInt() : 10;
    // toInt gives 0 for text that is not a number, so such arguments end here too. Fifteen clients
    // fill five columns and three rows, and a rate of 2 is the least that has each client send
    // both a title and a picture within a second.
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
        // Repeats until a lookup by folder finds no uuid, so that the entry set below, with a
        // freshly issued uuid, is the one registered for this folder.
        while (!manager->getPluginCode(QString(), folder).pluginUUID.isEmpty())
            manager->onUninstallPlugin(name, QFileInfo(folder).absolutePath());
        PluginCode code;
        code.pluginUUID = manager->getPluginUUID();
        code.pluginName = name;
        code.pluginPath = folder;
        code.codePath = folder + QStringLiteral("/plugin.js");
        manager->setPluginCode(code.pluginUUID, code);
        uuids.append(code.pluginUUID);
        // Keys are filled row by row, five to a row: client 7 sits at "2,1". The lookup of the
        // keys and the willAppear calls below use the same arithmetic and have to change with it.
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
    // Slots of one signal run in the order they were connected, so the counter goes up after the
    // canvas has had the message.
    QObject::connect(server, &KVPluginServer::sigSetTitle, &canvas, [&] { ++handled; });
    QObject::connect(server, &KVPluginServer::sigSetImage, &canvas, [&] { ++handled; });
    canvas.updateCurrentWidgetDisplay(kModel, "", true);
    // The canvas keeps the size the main window gives it.
    canvas.setFixedSize(800, 500);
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
    // Keeps keys in client order: keys.at(i) is the key that client i writes to, which the picture
    // handler below relies on.
    for (int i = 0; i < clients; ++i) {
        const int location = Utilities::getLocationByCoordinates(kModel, QStringLiteral("%1,%2").arg(i % 5).arg(i / 5));
        KVActionCanvasLabel *found = nullptr;
        for (KVActionCanvasLabel *key : view->getKeySlots()) {
            if (key->getLocation() == location)
                found = key;
        }
        // If the context differed from the one the senders generate, their messages would miss
        // this key and the drain would never complete.
        if (!found || !found->haveAction() || found->getContext() != contextOf(i))
            return fail("a key holds no action of its client");
        keys.append(found);
    }

    // Server port: a taken one is replaced half a second later.
    spin(700);
    const QUrl programUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server->getServerPort()));
    auto senders = std::make_unique<SenderProcess>(programUrl, uuids, clients, rate, seconds);
    if (!senders->waitForLine("ready", 20000))
        return fail("the clients did not connect");
    // "ready" says that the sockets are connected and the registrations handed over. The manager's
    // entry having a socket shows that the server has processed them.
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

    // A picture of a key includes every message up to the title it shows.
    ProgramRun program;
    QList<QueuedPicture> queuedPictures;
    // Room for one picture per message, so the list does not have to move while the flood is
    // running.
    queuedPictures.reserve(qsizetype(clients) * rate * seconds);
    // The newest title shown by each key. It starts at -1 because 0 is the number of a real
    // message.
    std::vector<qint64> covered(size_t(clients), -1);
    qint64 picturesQueued = 0;
    for (int i = 0; i < clients; ++i) {
        QObject::connect(keys.at(i), &KVActionCanvasLabel::sigSendImageData, &canvas, [&, i] {
            // Clearing at every 500th picture also keeps recorded packets from piling up in the
            // resident memory measured below.
            if (++picturesQueued % 500 == 0)
                keypad->clearRecords(); // the bench keeps no packet history
            // The title is read when the picture is queued: "n42" gives 42. A key that does not
            // show a flood title yet is left out, as its picture cannot be placed in the sequence.
            const QString title = keys.at(i)->getTmpDisplayString();
            if (!title.startsWith(QLatin1Char('n')))
                return;
            const qint64 upTo = title.mid(1).toLongLong();
            queuedPictures.append(QueuedPicture{i, upTo, nowNs()});
            covered[size_t(i)] = std::max(covered[size_t(i)], upTo);
        });
    }

    // Taken with canvas, device and client connections already up, so the later figures show what
    // the flood adds.
    program.residentBefore = residentMb();
    program.residentPeak = program.residentBefore;
    QTimer sampler;
    // Runs every 100 ms as long as the waits below process events. A last sample is taken by hand
    // after the drain.
    QObject::connect(&sampler, &QTimer::timeout, &canvas,
                     [&] { program.residentPeak = std::max(program.residentPeak, residentMb()); });
    sampler.start(100);

    const qint64 total = qint64(clients) * rate * seconds;
    // The largest even number among the sequences sent: with 10000 messages per client the last is
    // 9999, and 9999 / 2 * 2 gives 9998.
    const qint64 lastTitle = (qint64(rate) * seconds - 1) / 2 * 2;
    const qint64 handledBefore = handled;
    const qint64 floodStart = nowNs();
    senders->go();
    const bool drained = waitFor(
        [&] {
            // Two conditions have to hold: the server has signalled each message, and each key has
            // had a picture queued with its last title. Several titles may end up in one picture,
            // so the second looks at the newest title, not at a number of pictures.
            if (handled - handledBefore < total)
                return false;
            for (int i = 0; i < clients; ++i) {
                if (covered[size_t(i)] < lastTitle)
                    return false;
            }
            return true;
        },
        seconds * 1000 + 600000);
    if (!drained)
        return fail("the program did not handle every message");
    const qint64 lastPicture = queuedPictures.isEmpty() ? floodStart : queuedPictures.last().atNs;
    program.residentPeak = std::max(program.residentPeak, residentMb());
    if (!senders->waitForLine("done", 60000) || !senders->readTimes())
        return fail("the senders did not report their times");
    // The stop time comes from the child. If the last picture was queued before the senders
    // stopped, the difference is negative and counts as 0.
    program.drainSeconds = std::max<qint64>(0, lastPicture - senders->stopNs) / 1e9;
    // Spans the time from just before "go" to the last picture, so it includes the drain as well
    // as the flood itself.
    program.handledPerSecond = total / ((lastPicture - floodStart) / 1e9);
    std::vector<qint64> counted(size_t(clients), -1);
    for (const QueuedPicture &picture : std::as_const(queuedPictures)) {
        // Charges each message to the first picture whose title reaches it: pictures up to 4 and
        // then 10 take messages 0 to 4 and 5 to 10. A later picture with the same title adds
        // nothing. The final setImage, 9999 in the default run, has no title after it and gives no
        // sample.
        for (qint64 sequence = counted[size_t(picture.client)] + 1; sequence <= picture.upTo; ++sequence)
            program.latencyMs.append((picture.atNs - senders->sentAt(picture.client, sequence)) / 1e6);
        counted[size_t(picture.client)] = std::max(counted[size_t(picture.client)], picture.upTo);
    }
    // The clients are still connected during these five seconds, and the loop keeps running so
    // that pending work can finish. The figure taken afterwards includes the bench's own lists of
    // pictures, send times and latencies.
    spin(5000);
    sampler.stop();
    program.residentAfter = residentMb();
    // What the allocator keeps but nothing holds.
    malloc_trim(0);
    const double residentTrimmed = residentMb();
    // Ends the first child before the reference run, so its sockets and process do not compete
    // with it.
    senders.reset();

    // The reference: a bare server receiving the same traffic.
    BareRun bare;
    {
        QWebSocketServer bareServer(QStringLiteral("bare"), QWebSocketServer::NonSecureMode);
        // Port 0 lets the system pick a free port, which is read back for the url below.
        if (!bareServer.listen(QHostAddress::LocalHost, 0))
            return fail("the bare server does not listen");
        qint64 received = 0;
        qint64 lastReceivedNs = 0;
        QList<QWebSocket *> accepted;
        QObject::connect(&bareServer, &QWebSocketServer::newConnection, &bareServer, [&] {
            // One signal may stand for several waiting connections, so they are taken until null
            // is returned.
            while (QWebSocket *socket = bareServer.nextPendingConnection()) {
                accepted.append(socket);
                // Counts and takes the time without parsing, which leaves the cost of the
                // WebSocket transport itself as the reference.
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&](const QString &) {
                    ++received;
                    lastReceivedNs = nowNs();
                });
            }
        });
        const QUrl bareUrl(QStringLiteral("ws://127.0.0.1:%1").arg(bareServer.serverPort()));
        auto bareSenders = std::make_unique<SenderProcess>(bareUrl, QStringList(), clients, rate, seconds);
        // Both ends have to agree: the child has its connections open, and the server has accepted
        // each of them and is listening for its messages.
        if (!bareSenders->waitForLine("ready", 20000)
            || !waitFor([&] { return accepted.size() == clients; }, 10000))
            return fail("the bare clients did not connect");
        const qint64 bareStart = nowNs();
        bareSenders->go();
        if (!waitFor([&] { return received >= total; }, seconds * 1000 + 60000))
            return fail("the bare server did not receive every message");
        if (!bareSenders->waitForLine("done", 60000) || !bareSenders->readTimes())
            return fail("the bare senders did not report their times");
        bare.drainSeconds = std::max<qint64>(0, lastReceivedNs - bareSenders->stopNs) / 1e9;
        // The end point is the last message received, where the program's figure ends at the last
        // picture queued.
        bare.handledPerSecond = total / ((lastReceivedNs - bareStart) / 1e9);
        // The child goes first, then the accepted sockets, and the server last, at the end of this
        // block.
        bareSenders.reset();
        qDeleteAll(accepted);
    }

    const double p50 = percentile(program.latencyMs, 0.5);
    const double p99 = percentile(program.latencyMs, 0.99);
    bool met = true;
    KVBench::report(label + QStringLiteral(".handled_per_s"), {program.handledPerSecond}, QStringLiteral("1/s"));
    KVBench::report(label + QStringLiteral(".bare_server.handled_per_s"), {bare.handledPerSecond},
                    QStringLiteral("1/s"));
    KVBench::report(label + QStringLiteral(".send_to_queued.p50"), {p50}, QStringLiteral("ms"));
    // Here too report comes before && met, so a missed goal does not keep the later figures from
    // being printed.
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
    KVBench::report(label + QStringLiteral(".resident_after_5s_trimmed"), {residentTrimmed}, QStringLiteral("MB"));
    // The ratio uses the figure taken before malloc_trim. With 100 MB before the flood, the goal
    // of 1.15 allows 115 MB five seconds after it.
    met = KVBench::report(label + QStringLiteral(".resident_after_vs_before"),
                          {program.residentAfter / program.residentBefore}, QStringLiteral("ratio"),
                          KVBench::Goal::AtMost, 1.15)
          && met;
    Q_UNUSED(met);
    VirtualDeviceRegistry::instance()->detachAll();
    // A missed goal shows in the report and not in the exit code; 1 is returned when the run
    // itself could not be completed.
    return 0;
}
