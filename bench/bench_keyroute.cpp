// Key report to performed action through the device canvas: a virtual keypad
// reports a key press, the device view hands it to the canvas's key routing,
// which finds the key of the model and runs its press; the key's hotkey is
// typed, as the input backend records it. The release that follows each
// press is not timed.
#include "BenchPlugin.h"
#include "KVBench.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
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

// A model whose keys are pressed and released, with a translated location.
const QString kModel = QStringLiteral("FerrixPro");
const QString kAction = QStringLiteral("com.brightwell.keyvane.system.hotkey");
const int kCode = 3;
const int kRepetitions = 301;
const int kWarmUp = 30;

// The built-in action, declared by a plugin folder as the program's own are.
QString writePlugin()
{
    return writeBenchPlugin(QStringLiteral("benchbuiltins.kvPlugin"), QJsonArray{QJsonObject{{"UUID", kAction}}});
}

// Runs events until the condition holds; false after a second.
template <typename Condition>
bool waitFor(Condition condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    if (!PlatformSimulation::isSimulated()) {
        std::fprintf(stderr, "bench_keyroute: needs the recording input backend (offscreen platform)\n");
        return 1;
    }
    KVPluginManager::instance()->loadPlugin(writePlugin());

    VirtualDeviceRegistry::instance()->detachAll();
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2006, QStringLiteral("BENCH"));
    KVActionCanvasWidget canvas;
    KVDeviceDisplayWidget *view = canvas.createDeviceWidget(kModel, QString());
    if (!view) {
        std::fprintf(stderr, "bench_keyroute: no device view for %s\n", qPrintable(kModel));
        return 1;
    }
    view->openDevice(keypad->vid(), keypad->pid(), keypad->serialNumber(), 0, 0, 0);
    if (!waitFor([view] { return view->getCurrentDevice()->isHidDeviceOpen(); })) {
        std::fprintf(stderr, "bench_keyroute: the virtual keypad does not open\n");
        return 1;
    }

    const int location = Utilities::mapToSoftwareLocation(kModel, kCode);
    KVActionCanvasLabel *key = nullptr;
    for (KVActionCanvasLabel *candidate : view->getKeySlots()) {
        if (candidate->getLocation() == location) {
            key = candidate;
            break;
        }
    }
    if (!key) {
        std::fprintf(stderr, "bench_keyroute: no key at location %d\n", location);
        return 1;
    }
    ActionData action;
    action.UUID = kAction;
    action.ActionID = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    action.States = QJsonArray{QJsonObject()};
    action.Settings = QJsonObject{{"KeyCmd", true}, {"VKeyCode", 8}, {"hotkeyRadioButtonIndex", 0}};
    key->setActionData(action, false);

    PlatformSimulation *input = PlatformSimulation::instance();
    bool performed = true;
    QList<double> samples;
    for (int i = 0; i < kWarmUp + kRepetitions && performed; ++i) {
        input->clearCalls();
        QElapsedTimer timer;
        timer.start();
        keypad->injectKeyReport(kCode, 1);
        performed = waitFor([input] { return !input->calls().isEmpty(); });
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (i >= kWarmUp)
            samples.append(ms);
        performed = performed
                    && input->calls().first().startsWith(
                        QLatin1String("SimulatedKeyboardEvent::implementSimulateKeyboardInput"));
        keypad->injectKeyReport(kCode, 0);
        performed = performed && waitFor([key] { return !key->GetIsOnKeyDown(); });
    }
    if (!performed) {
        std::fprintf(stderr, "bench_keyroute: the key report performed no hotkey\n");
        return 1;
    }
    const bool met = KVBench::report(QStringLiteral("keyroute.report_through_canvas_to_hotkey"), samples,
                                     QStringLiteral("ms"), KVBench::Goal::AtMost, 1.0);
    return met ? 0 : 1;
}
