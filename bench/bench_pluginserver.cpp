// Plugin server latency over loopback, client and server in one process:
// from keyDown to the plugin client holding the frame, and from a client's
// setTitle frame to the server's title signal.
#include "KVBench.h"

#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

namespace {

const int kRepetitions = 501;
const int kWarmUp = 50;
const QString kAction = QStringLiteral("com.example.bench.key");

// Runs the loop until done() or five seconds pass; false on time-out.
bool waitFor(QEventLoop &loop, const std::function<bool()> &done)
{
    if (done())
        return true;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);
    loop.exec();
    return done();
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_pluginserver: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QGuiApplication app(argc, argv);

    // An installed plugin, where the registry looks for one.
    const QString folder = Utilities::getKeyvanePluginsPath() + "/bench.kvPlugin";
    QDir().mkpath(folder);
    QFile manifest(folder + "/manifest.json");
    if (!manifest.open(QIODevice::WriteOnly))
        return fail("no plugin folder");
    manifest.write(QJsonDocument(QJsonObject{{"Name", "Bench"},
                                             {"CodePath", "plugin.js"},
                                             {"Actions", QJsonArray{QJsonObject{{"UUID", kAction}}}}})
                       .toJson());
    manifest.close();

    KVPluginManager *manager = KVPluginManager::instance();
    KVPluginServer *server = KVPluginServer::instance();
    manager->loadPlugin(folder);
    const QString uuid = manager->getPluginUUID();
    PluginCode code;
    code.pluginUUID = uuid;
    code.pluginName = "bench.kvPlugin";
    code.pluginPath = folder;
    code.codePath = folder + "/plugin.js";
    manager->setPluginCode(uuid, code);

    QEventLoop loop;
    QWebSocket client;
    int received = 0;
    int titles = 0;
    QObject::connect(&client, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QWebSocket::textMessageReceived, &loop, [&] {
        ++received;
        loop.quit();
    });
    QObject::connect(server, &KVPluginServer::sigSetTitle, &loop, [&] {
        ++titles;
        loop.quit();
    });
    // A taken port is replaced half a second later: try until the server listens.
    for (int attempt = 0; attempt < 10 && client.state() != QAbstractSocket::ConnectedState; ++attempt) {
        client.abort();
        client.open(QUrl(QString("ws://127.0.0.1:%1").arg(server->getServerPort())));
        QElapsedTimer opening;
        opening.start();
        while (client.state() != QAbstractSocket::ConnectedState && opening.elapsed() < 1000)
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (client.state() != QAbstractSocket::ConnectedState)
        return fail("the client did not connect");
    client.sendTextMessage(QJsonDocument(QJsonObject{{"event", "registerPlugin"}, {"uuid", uuid}})
                               .toJson(QJsonDocument::Compact));
    // Registration answers nothing; wait until the record holds the socket.
    QElapsedTimer registering;
    registering.start();
    while (!manager->getPluginCode(uuid).webSocket && registering.elapsed() < 5000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!manager->getPluginCode(uuid).webSocket)
        return fail("the client did not register");

    const QJsonObject settings{{"a", 1}};
    QList<double> keyDown;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        const int before = received;
        QElapsedTimer timer;
        timer.start();
        server->keyDown(kAction, "CTX", "KV-15", "Keypad", settings, 1, 2, 0, false);
        if (!waitFor(loop, [&] { return received > before; }))
            return fail("a keyDown did not arrive");
        if (i >= kWarmUp)
            keyDown.append(timer.nsecsElapsed() / 1e6);
    }

    const QString setTitle = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"event", "setTitle"}, {"context", "CTX"}, {"payload", QJsonObject{{"title", "T"}}}})
            .toJson(QJsonDocument::Compact));
    QList<double> title;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        const int before = titles;
        QElapsedTimer timer;
        timer.start();
        client.sendTextMessage(setTitle);
        if (!waitFor(loop, [&] { return titles > before; }))
            return fail("a setTitle was not handled");
        if (i >= kWarmUp)
            title.append(timer.nsecsElapsed() / 1e6);
    }

    bool met = KVBench::report("pluginserver.keyDown_to_client", keyDown, "ms", KVBench::Goal::AtMost, 2.0);
    met = KVBench::report("pluginserver.setTitle_to_signal", title, "ms", KVBench::Goal::AtMost, 1.0) && met;
    client.close();
    KVPluginServer::release();
    Q_UNUSED(met);
    return 0;
}
