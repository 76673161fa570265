// Sound press to command posted: a sound key of the device canvas is
// pressed; the time is the main thread's, from the press to the play or
// stop command written to the sound program's pipe. The key toggles, so
// presses alternate between a play and a stop. What the program reports
// back is handled between presses, untimed.
#include "BenchPlugin.h"
#include "KVBench.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVDeviceDisplayWidget.h"
#include "canvas/KVSoundHost.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/KVDevice.h"
#include "KVLibrary/VirtualDeviceRegistry.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"
#include "WavFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral("FerrixPro");
const QString kAction = QStringLiteral("com.brightwell.keyvane.soundboard.playaudio");
const int kRepetitions = 201;
const int kWarmUp = 20;

template <typename Condition>
bool waitFor(Condition condition, int ms = 1000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QApplication app(argc, argv);
    KVSoundHost::setProgram(QStringLiteral(KEYVANE_SOUND_PROGRAM));
    // No sound server here: what the sound program says of that is noise.
    QLoggingCategory::setFilterRules(QStringLiteral("keyvane.sound.warning=false"));
    KVPluginManager::instance()->loadPlugin(
        writeBenchPlugin(QStringLiteral("benchsounds.kvPlugin"), QJsonArray{QJsonObject{{"UUID", kAction}}}));

    const QString tone = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/tone.wav";
    QFile file(tone);
    if (!file.open(QIODevice::WriteOnly) || file.write(KVTest::wavBytes(200, 0, 0, 8000)) <= 0) {
        std::fprintf(stderr, "bench_soundpress: cannot write %s\n", qPrintable(tone));
        return 1;
    }
    file.close();

    VirtualDeviceRegistry::instance()->detachAll();
    VirtualKeypad *keypad = VirtualDeviceRegistry::instance()->attach(0x1200, 0x2006, QStringLiteral("BENCH"));
    KVActionCanvasWidget canvas;
    KVDeviceDisplayWidget *view = canvas.createDeviceWidget(kModel, QString());
    if (!view) {
        std::fprintf(stderr, "bench_soundpress: no device view for %s\n", qPrintable(kModel));
        return 1;
    }
    view->openDevice(keypad->vid(), keypad->pid(), keypad->serialNumber(), 0, 0, 0);
    if (!waitFor([view] { return view->getCurrentDevice()->isHidDeviceOpen(); })) {
        std::fprintf(stderr, "bench_soundpress: the virtual keypad does not open\n");
        return 1;
    }
    KVActionCanvasLabel *key = view->getKeySlots().value(0);
    if (!key) {
        std::fprintf(stderr, "bench_soundpress: no key\n");
        return 1;
    }
    ActionData action;
    action.UUID = kAction;
    action.ActionID = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    action.States = QJsonArray{QJsonObject(), QJsonObject()};
    action.Settings = QJsonObject{{"path", tone}, {"volume", 10}, {"actionType", 0}, {"outputType", QString()}};
    key->setActionData(action, false);

    KVSoundHost *host = KVSoundHost::instance();
    QList<double> samples;
    for (int i = 0; i < kWarmUp + kRepetitions; ++i) {
        const qint64 before = host->commandsSent();
        QElapsedTimer timer;
        timer.start();
        key->performActionKeyDown();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (host->commandsSent() == before) {
            std::fprintf(stderr, "bench_soundpress: press %d posted no command\n", i);
            return 1;
        }
        if (i >= kWarmUp)
            samples.append(ms);
        key->performActionKeyUp();
        // What comes back is handled before the next press.
        waitFor([] { return false; }, 15);
    }
    const bool met = KVBench::report(QStringLiteral("sound.press_to_command_posted"), samples, QStringLiteral("ms"),
                                     KVBench::Goal::AtMost, 2.0);
    return met ? 0 : 1;
}
