// Plugin server latency over loopback, client and server in one process:
// from keyDown to the plugin client holding the frame, and from a client's
// setTitle frame to the server's title signal.
#include "BenchPlugin.h"
#include "KVBench.h"

#include "KVCommon/src/Utilities.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

namespace {

// Each loop makes 50 + 501 = 551 passes, and the first 50 run in full but are left out of the
// figures.
const int kRepetitions = 501;
const int kWarmUp = 50;
const QString kAction = QStringLiteral("com.example.bench.key");

// Returns the exit status, so main can print the reason and leave in one statement.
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
    const QString uuid = installBenchPluginCode("bench.kvPlugin", kAction);
    if (uuid.isEmpty())
        return fail("no plugin folder");
    KVPluginServer *server = KVPluginServer::instance();

    // Both directions wait on this one loop. A handler raises its counter before it quits the
    // loop, so the condition already holds when the wait looks at it again.
    QEventLoop loop;
    QWebSocket client;
    int received = 0;
    int titles = 0;
    QObject::connect(&client, &QWebSocket::connected, &loop, &QEventLoop::quit);
    // Any text frame counts as an arrival, whatever event it carries.
    QObject::connect(&client, &QWebSocket::textMessageReceived, &loop, [&] {
        ++received;
        loop.quit();
    });
    // With the loop as context object the connection ends when the loop does, so the server, which
    // is no local of main, cannot reach dead counters after an early return.
    QObject::connect(server, &KVPluginServer::sigSetTitle, &loop, [&] {
        ++titles;
        loop.quit();
    });
    if (!connectBenchPlugin(client, uuid))
        return fail("the client did not connect or register");

    const QJsonObject settings{{"a", 1}};
    QList<double> keyDown;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        // Taken before the send, so a frame counted at any later moment ends the wait: with 7
        // received, the wait is for 8.
        const int before = received;
        QElapsedTimer timer;
        timer.start();
        server->keyDown(kAction, "CTX", "KV-15", "Keypad", settings, 1, 2, 0, false);
        if (!runLoopUntil(loop, [&] { return received > before; }))
            return fail("a keyDown did not arrive");
        // Pass 49 is the last dropped and pass 50 the first kept; 250000 ns is stored as 0.25 ms.
        if (i >= kWarmUp)
            keyDown.append(timer.nsecsElapsed() / 1e6);
    }

    // Built once outside the timed loop, so making the JSON is not in the figure.
    const QString setTitle = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"event", "setTitle"}, {"context", "CTX"}, {"payload", QJsonObject{{"title", "T"}}}})
            .toJson(QJsonDocument::Compact));
    QList<double> title;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        const int before = titles;
        QElapsedTimer timer;
        timer.start();
        client.sendTextMessage(setTitle);
        if (!runLoopUntil(loop, [&] { return titles > before; }))
            return fail("a setTitle was not handled");
        if (i >= kWarmUp)
            title.append(timer.nsecsElapsed() / 1e6);
    }

    bool met = KVBench::report("pluginserver.keyDown_to_client", keyDown, "ms", KVBench::Goal::AtMost, 2.0);
    // The call stands left of &&, so this figure is reported even when the first missed its goal.
    met = KVBench::report("pluginserver.setTitle_to_signal", title, "ms", KVBench::Goal::AtMost, 1.0) && met;
    client.close();
    KVPluginServer::release();
    Q_UNUSED(met);
    return 0;
}
