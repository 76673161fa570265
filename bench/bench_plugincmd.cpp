// Plugin commands through the device canvas, plugin client and canvas in one
// process over loopback: a key report of the virtual keypad until the plugin
// client holds its keyDown, and a plugin's setImage until the key's picture
// is queued to the device.
#include "KVBench.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"
#include "plugins/KVPluginServer.h"
#include "profiles/KVProfileManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

namespace {

const int kRepetitions = 301;
const int kWarmUp = 30;
const QString kModel = QStringLiteral("Keyvane[Q48]");
const QString kAction = QStringLiteral("com.example.bench.command");
const QString kActionId = QStringLiteral("BEBEBEBE-0000-0000-0000-000000000001");

// Runs the loop until done() or five seconds pass; false on time-out.
bool waitFor(QEventLoop &loop, const std::function<bool()> &done)
{
    if (done())
        return true;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);
    while (!done() && guard.isActive())
        loop.exec();
    return done();
}

QString pngUri(int shade)
{
    QImage image(72, 72, QImage::Format_RGB32);
    image.fill(QColor(shade, 40, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_plugincmd: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);

    const QString folder = Utilities::getKeyvanePluginsPath() + "/benchcmd.kvPlugin";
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
    while (!manager->getPluginCode(QString(), folder).pluginUUID.isEmpty())
        manager->onUninstallPlugin("benchcmd.kvPlugin", QFileInfo(folder).absolutePath());
    const QString uuid = manager->getPluginUUID();
    PluginCode code;
    code.pluginUUID = uuid;
    code.pluginName = "benchcmd.kvPlugin";
    code.pluginPath = folder;
    code.codePath = folder + "/plugin.js";
    manager->setPluginCode(uuid, code);

    // One key of the current device holds the plugin's action.
    KVProfileManager *store = KVProfileManager::instance();
    Utilities::saveCurrentDevice(kModel);
    ProfileData profile = store->createProfile(kModel, QString());
    Utilities::saveDeviceConfig(kModel, profile.profileName, profile.profilePath, "", "");
    QJsonObject document = profile.doc.object();
    document.insert("Actions", QJsonObject{{"0,0", QJsonObject{{"UUID", kAction},
                                                               {"ActionID", kActionId},
                                                               {"Name", "command"},
                                                               {"State", 0},
                                                               {"States", QJsonArray{QJsonObject()}},
                                                               {"Settings", QJsonObject()}}}});
    profile.doc.setObject(document);
    if (!store->saveProfileData(profile))
        return fail("no profile");

    KVActionCanvasWidget canvas;
    QObject::connect(server, &KVPluginServer::sigSetImage, &canvas, &KVActionCanvasWidget::onSetImage);
    canvas.updateCurrentWidgetDisplay(kModel, "", true);
    KVDeviceDisplayWidget *view = canvas.getCurrentDisplayWidget();
    if (!view)
        return fail("no view");
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1300, 0x5000, "SN");
    view->openDevice(keypad->vid(), keypad->pid(), "SN", 0, 0, 0);

    QEventLoop loop;
    QElapsedTimer settling;
    settling.start();
    while (!view->getCurrentDevice()->isHidDeviceOpen() && settling.elapsed() < 5000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const int location = Utilities::getLocationByCoordinates(kModel, QStringLiteral("0,0"));
    KVActionCanvasLabel *key = nullptr;
    for (KVActionCanvasLabel *candidate : view->getKeySlots()) {
        if (candidate->getLocation() == location)
            key = candidate;
    }
    if (!key || !key->haveAction())
        return fail("the key holds no action");
    int hardware = -1;
    for (int code = 0; code < 256 && hardware < 0; ++code) {
        if (Utilities::mapToSoftwareLocation(kModel, code) == location)
            hardware = code;
    }
    if (hardware < 0)
        return fail("no hardware code for the key");

    QWebSocket client;
    int keyDowns = 0;
    QObject::connect(&client, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QWebSocket::textMessageReceived, &loop, [&](const QString &text) {
        if (text.contains(QLatin1String("\"keyDown\"")))
            ++keyDowns;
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
    QElapsedTimer registering;
    registering.start();
    while (!manager->getPluginCode(uuid).webSocket && registering.elapsed() < 5000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!manager->getPluginCode(uuid).webSocket)
        return fail("the client did not register");
    // The plugin learns the key's context as it appears.
    server->willAppear(kAction, key->getContext(), kModel, QJsonObject(), 0, 0, 0, false);
    app.processEvents();

    QList<double> keyDown;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        const int before = keyDowns;
        QElapsedTimer timer;
        timer.start();
        keypad->injectKeyReport(hardware, 1);
        if (!waitFor(loop, [&] { return keyDowns > before; }))
            return fail("no keyDown reached the plugin");
        if (i >= kWarmUp)
            keyDown.append(timer.nsecsElapsed() / 1e6);
        keypad->injectKeyReport(hardware, 0);
        app.processEvents();
    }

    int queued = 0;
    QObject::connect(key, &KVActionCanvasLabel::sigSendImageData, &loop, [&] {
        ++queued;
        loop.quit();
    });
    QList<double> setImage;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        const QString command = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"event", "setImage"},
                                      {"context", key->getContext()},
                                      {"payload", QJsonObject{{"image", pngUri(i % 200)}}}})
                .toJson(QJsonDocument::Compact));
        const int before = queued;
        QElapsedTimer timer;
        timer.start();
        client.sendTextMessage(command);
        if (!waitFor(loop, [&] { return queued > before; }))
            return fail("no picture was queued");
        if (i >= kWarmUp)
            setImage.append(timer.nsecsElapsed() / 1e6);
    }

    bool met = KVBench::report("plugincmd.keyReport_to_keyDown", keyDown, "ms", KVBench::Goal::AtMost, 2.0);
    met = KVBench::report("plugincmd.setImage_to_queued", setImage, "ms", KVBench::Goal::AtMost, 5.0) && met;
    Q_UNUSED(met);
    client.close();
    VirtualDeviceRegistry::instance()->detachAll();
    return 0;
}
