// Plugin commands through the device canvas, plugin client and canvas in one
// process over loopback: a key report of the virtual keypad until the plugin
// client holds its keyDown, and a plugin's setImage until the key's picture
// is queued to the device.
#include "BenchPlugin.h"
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

// Sets up a plugin folder, a stored profile with one action, a canvas and a virtual keypad, then
// takes two series of timings through them. The profile has to be saved before the canvas loads
// it, and the client has to be registered before willAppear names the key's context to it. Client
// and canvas live on main's thread, so each measured step starts something and then runs the event
// loop until a counter moves. The callbacks raise the counters and quit the loop; main compares
// them with the value taken before the step.
const int kRepetitions = 301;
// The first 30 passes of each series run in full but leave no sample: 331 passes give 301 samples.
const int kWarmUp = 30;
const QString kModel = QStringLiteral("Keyvane[Q48]");
const QString kAction = QStringLiteral("com.example.bench.command");
const QString kActionId = QStringLiteral("BEBEBEBE-0000-0000-0000-000000000001");

// The shade goes into the red channel, so it must stay within 0 to 255; two different shades give
// two different pictures.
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

    const QString uuid = installBenchPluginCode("benchcmd.kvPlugin", kAction);
    if (uuid.isEmpty())
        return fail("no plugin folder");
    KVPluginServer *server = KVPluginServer::instance();

    // One key of the current device holds the plugin's action.
    KVProfileManager *store = KVProfileManager::instance();
    Utilities::saveCurrentDevice(kModel);
    ProfileData profile = store->createProfile(kModel, QString());
    Utilities::saveDeviceConfig(kModel, profile.profileName, profile.profilePath, "", "");
    QJsonObject document = profile.doc.object();
    // Replaces the whole "Actions" object. object() returned a copy, so the change reaches the
    // profile through setObject below, before it is saved.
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
    // This connection carries a setImage command from the server to the canvas; without it the
    // second series would wait for a picture in vain.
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
    // Inverts mapToSoftwareLocation by trying the codes 0 to 255. The first code that maps to the
    // key's location is kept, and -1 remains if none does.
    for (int code = 0; code < 256 && hardware < 0; ++code) {
        if (Utilities::mapToSoftwareLocation(kModel, code) == location)
            hardware = code;
    }
    if (hardware < 0)
        return fail("no hardware code for the key");

    QWebSocket client;
    int keyDowns = 0;
    QObject::connect(&client, &QWebSocket::connected, &loop, &QEventLoop::quit);
    // Any message ends the current run of the loop, but a keyDown alone raises the counter, so the
    // condition given to runLoopUntil decides whether the wait is over.
    QObject::connect(&client, &QWebSocket::textMessageReceived, &loop, [&](const QString &text) {
        if (text.contains(QLatin1String("\"keyDown\"")))
            ++keyDowns;
        loop.quit();
    });
    if (!connectBenchPlugin(client, uuid))
        return fail("the client did not connect or register");
    // The plugin learns the key's context as it appears.
    server->willAppear(kAction, key->getContext(), kModel, QJsonObject(), 0, 0, 0, false);
    app.processEvents();

    QList<double> keyDown;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        // Comparing with the count before the press keeps a keyDown from an earlier pass from
        // ending this wait.
        const int before = keyDowns;
        QElapsedTimer timer;
        timer.start();
        keypad->injectKeyReport(hardware, 1);
        if (!runLoopUntil(loop, [&] { return keyDowns > before; }))
            return fail("no keyDown reached the plugin");
        if (i >= kWarmUp)
            keyDown.append(timer.nsecsElapsed() / 1e6);
        // The release follows after the sample is taken, so its handling is outside the measured
        // time and the next pass starts from a released key.
        keypad->injectKeyReport(hardware, 0);
        app.processEvents();
    }

    int queued = 0;
    // Connected after the key presses, so pictures queued during the first series are not counted
    // here.
    QObject::connect(key, &KVActionCanvasLabel::sigSendImageData, &loop, [&] {
        ++queued;
        loop.quit();
    });
    QList<double> setImage;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        // Built before the timer starts, which keeps PNG and base64 encoding out of the sample.
        // The shade runs from 0 to 199 and starts again at pass 200, so consecutive passes send
        // different pictures.
        const QString command = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"event", "setImage"},
                                      {"context", key->getContext()},
                                      {"payload", QJsonObject{{"image", pngUri(i % 200)}}}})
                .toJson(QJsonDocument::Compact));
        const int before = queued;
        QElapsedTimer timer;
        timer.start();
        client.sendTextMessage(command);
        if (!runLoopUntil(loop, [&] { return queued > before; }))
            return fail("no picture was queued");
        if (i >= kWarmUp)
            setImage.append(timer.nsecsElapsed() / 1e6);
    }

    bool met = KVBench::report("plugincmd.keyReport_to_keyDown", keyDown, "ms", KVBench::Goal::AtMost, 2.0);
    // report stands before && so that it runs and prints even when the first goal was missed. The
    // result does not affect the exit code.
    met = KVBench::report("plugincmd.setImage_to_queued", setImage, "ms", KVBench::Goal::AtMost, 5.0) && met;
    Q_UNUSED(met);
    client.close();
    VirtualDeviceRegistry::instance()->detachAll();
    return 0;
}
