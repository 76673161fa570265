// Key report to performed action: a virtual keypad reports a key press, the
// report reaches the key's key-down entry point on the main thread (connected
// straight to the device's report signal, as the canvas routes it) and the
// key's hotkey is typed, as the input backend records it.
#include "BenchPlugin.h"
#include "KVBench.h"

#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/PlatformSimulation.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral("Vorsk-Wb5");
const QString kAction = QStringLiteral("com.brightwell.keyvane.system.hotkey");
const int kLocation = 3;
const int kRepetitions = 301;
const int kWarmUp = 30;

// The built-in action, declared by a plugin folder as the program's own are.
QString writePlugin()
{
    return writeBenchPlugin(QStringLiteral("benchbuiltins.kvPlugin"), QJsonArray{QJsonObject{{"UUID", kAction}}});
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    // The samples end when the input recorder shows a call, so without that recorder there would
    // be nothing to wait for, and the run stops here.
    if (!PlatformSimulation::isSimulated()) {
        std::fprintf(stderr, "bench_keyaction: needs the recording input backend (offscreen platform)\n");
        return 1;
    }
    KVPluginManager::instance()->loadPlugin(writePlugin());

    // The registry starts empty, so the open call below, with the same vendor, product and serial,
    // can only mean the keypad attached here.
    VirtualDeviceRegistry::instance()->detachAll();
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2005, QStringLiteral("BENCH"));
    KVDevice device;
    device.setCurrentDeviceUUID(kModel);
    if (!device.openHidDevice(0x1200, 0x2005, QStringLiteral("BENCH"))) {
        std::fprintf(stderr, "bench_keyaction: the virtual keypad does not open\n");
        return 1;
    }

    KVActionCanvasLabel key(&device);
    key.setController(QStringLiteral("Keypad"));
    ActionData action;
    action.UUID = kAction;
    action.ActionID = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    action.States = QJsonArray{QJsonObject()};
    action.Settings = QJsonObject{{"KeyCmd", true}, {"VKeyCode", 8}, {"hotkeyRadioButtonIndex", 0}};
    key.setActionData(action);
    key.setLocation(kLocation);

    // Passing the key as context ties the connection to its lifetime. The filter lets through
    // presses (1) of location 3, and the timed rounds inject presses without releases, so the
    // key-up path stays out of the figure.
    QObject::connect(&device, &KVDevice::sigHandleKeyEvents, &key, [&key](int location, int keyEvent) {
        if (location == kLocation && keyEvent == 1)
            key.performActionKeyDown();
    });

    PlatformSimulation *input = PlatformSimulation::instance();
    bool performed = true;
    const QList<double> samples = KVBench::timeMs(kRepetitions, kWarmUp, [&] {
        // Calls from the previous round must go first, or the wait below would end at once with a
        // stale result.
        input->clearCalls();
        keypad->injectKeyReport(kLocation, 1);
        QElapsedTimer waited;
        waited.start();
        // Events are processed here because the main thread is busy in this function and would not
        // otherwise receive queued work. A press that yields nothing ends after about a second
        // instead of hanging the run.
        while (input->calls().isEmpty() && waited.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // One missed press keeps the flag false for the rest of the run, so a timed-out round of
        // about 1000 ms cannot end up in a reported figure.
        performed = performed && !input->calls().isEmpty();
    });
    // The flag is tested first, so first() is not reached with an empty list. The list holds the
    // calls of the last round, because each round clears it.
    if (!performed || !input->calls().first().startsWith(QLatin1String("SimulatedKeyboardEvent::implementSimulateKeyboardInput"))) {
        std::fprintf(stderr, "bench_keyaction: the key report performed no hotkey\n");
        return 1;
    }
    const bool met = KVBench::report(QStringLiteral("keyaction.report_to_hotkey"), samples, QStringLiteral("ms"),
                                     KVBench::Goal::AtMost, 1.0);
    return met ? 0 : 1;
}
