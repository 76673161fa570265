// Sound key press to first sample: a play-or-stop sound key of the device
// canvas is pressed on its virtual keypad, and the time runs from the press
// to the first loud sample of its tone recorded at the output's monitor.
// Each round presses the key twice, to play and to stop, and waits for
// silence. The first press after the canvas started has a line of its own:
// it finds the program's stream corked as it opened, while the presses after
// it come within the program's idle time and find it running.
//
// Time base: the monitor is recorded in 5 ms fragments, each stamped with the
// monotonic clock as it arrives, and the output's sample clock is placed by
// the promptest of them (BenchSound); the figures include what is left of
// the recording's own delay, and the clock so placed agrees with the
// output's own to a few milliseconds, as the output renders a little ahead
// and rewinds for a new sound. A click written straight to the same output,
// in a stream with the sound program's buffer, takes the same way
// from its write: that is the calibration line, of clicks before and after
// the presses.
//
// With --busy (or KEYVANE_BENCH_BUSY=1) twice as many threads as cores spin
// in this process throughout.
#include "BenchPlugin.h"
#include "BenchSound.h"
#include "KVBench.h"
#include "KVPulseOutput.h"

#include "canvas/KVActionCanvasWidget.h"
#include "canvas/KVSoundHost.h"
#include "KVCommon/src/Utilities.h"
#include "keys/KVActionCanvasLabel.h"
#include "KVLibrary/VirtualKeypad.h"
#include "plugins/KVPluginManager.h"
#include "SoundCanvas.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

const QString kAction = QStringLiteral("com.brightwell.keyvane.soundboard.playaudio");
const int kPresses = 100;
const int kCalibrationClicks = 10;
// A sample this loud is sound; the output is digital silence otherwise.
const int kLoud = 300;
// Quiet this long ends a sound.
const int kQuietMs = 60;
// A press not heard by then counts as this late.
const int kGiveUpMs = 1500;
// What the sound program's output stream holds ahead of the server
// (KVPulseOutput::kBufferMs); the bench's own stream holds as much.
const int kProgramBufferMs = KVPulseOutput::kBufferMs;

// Threads that keep every core busy until stopped.
struct Spinners
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    void start(int count)
    {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this] {
                volatile quint64 turns = 0;
                while (!stop.load(std::memory_order_relaxed))
                    turns = turns + 1;
            });
        }
    }
    ~Spinners()
    {
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
    }
};

// A sound heard: when it was asked for, when its command went down the
// sound program's pipe (presses only), and its first loud sample.
struct Onset
{
    qint64 askedNs = 0;
    qint64 sentNs = -1;
    qint64 index = -1;
};

// Milliseconds from asking to hearing, the time-outs as kGiveUpMs.
QList<double> delays(const BenchSound &sound, const QList<Onset> &onsets)
{
    QList<double> ms;
    for (const Onset &onset : onsets)
        ms.append(onset.index < 0 ? double(kGiveUpMs) : double(sound.timeOfSample(onset.index) - onset.askedNs) / 1e6);
    return ms;
}

// Waits until the output has been quiet for kQuietMs; where that quiet began.
qint64 waitQuiet(BenchSound &sound, qint64 from)
{
    const qint64 needed = qint64(sound.rate()) * kQuietMs / 1000;
    qint64 since = from;
    BenchSound::waitFor(
        [&] {
            since = sound.quietSince(from, kLoud);
            return sound.recordedCount() - since >= needed;
        },
        5000);
    return since;
}

// The first loud sample from the given index on, waiting for it; -1 if none
// came. The watch runs at each wake-up meanwhile.
qint64 waitLoud(BenchSound &sound, qint64 from, const std::function<void()> &watch = {})
{
    qint64 found = -1;
    BenchSound::waitFor(
        [&] {
            if (watch)
                watch();
            found = sound.firstLoud(from, std::numeric_limits<qint64>::max(), kLoud);
            return found >= 0;
        },
        kGiveUpMs);
    return found;
}

// Each press's time up to its command sent, or from then on.
QList<double> parts(const BenchSound &sound, const QList<Onset> &onsets, bool before)
{
    QList<double> ms;
    for (const Onset &onset : onsets) {
        if (onset.sentNs < 0 || onset.index < 0)
            continue;
        ms.append(double(before ? onset.sentNs - onset.askedNs : sound.timeOfSample(onset.index) - onset.sentNs) / 1e6);
    }
    return ms;
}

// Clicks written straight to the output, each after a random pause.
QList<Onset> calibrate(BenchSound &sound)
{
    QList<Onset> onsets;
    if (!sound.openDirect(kProgramBufferMs))
        return onsets;
    const std::vector<qint16> click = BenchSound::sine(sound.rate() / 50, 1000, 8000, sound.rate());
    qint64 quiet = sound.recordedCount();
    for (int i = 0; i < kCalibrationClicks; ++i) {
        quiet = waitQuiet(sound, quiet);
        BenchSound::pause(int(QRandomGenerator::global()->bounded(30, 130)));
        Onset onset;
        onset.askedNs = sound.playDirect(click);
        onset.index = onset.askedNs < 0 ? -1 : waitLoud(sound, quiet);
        onsets.append(onset);
        if (onset.index >= 0)
            quiet = onset.index;
    }
    waitQuiet(sound, quiet);
    sound.closeDirect();
    return onsets;
}

} // namespace

int main(int argc, char *argv[])
{
    bool busy = qEnvironmentVariableIntValue("KEYVANE_BENCH_BUSY") > 0;
    for (int i = 1; i < argc; ++i)
        busy = busy || std::strcmp(argv[i], "--busy") == 0;
    KVBench::isolate();
    // The program's log of every sound's loading and end is not the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    KVSoundHost::setProgram(QStringLiteral(KEYVANE_SOUND_PROGRAM));
    BenchSound sound;
    if (!sound.isReady()) {
        std::fprintf(stderr, "bench_soundlatency: no sound server, or its monitor is not recorded\n");
        return 1;
    }
    KVPluginManager::instance()->loadPlugin(
        writeBenchPlugin(QStringLiteral("benchsounds.kvPlugin"), QJsonArray{QJsonObject{{"UUID", kAction}}}));
    // A tone at the output's rate, loud from its second sample on, that
    // plays until the key stops it.
    const QString tone = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/tone.wav";
    if (!BenchSound::writeWav(tone, BenchSound::sine(sound.rate() * 6 / 10, 1000, 16000, sound.rate()), sound.rate())) {
        std::fprintf(stderr, "bench_soundlatency: cannot write %s\n", qPrintable(tone));
        return 1;
    }

    Spinners spinners;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (busy)
        spinners.start(2 * cores);

    QList<Onset> direct = calibrate(sound);

    KVTest::SoundCanvas desk;
    if (!desk.open(QStringLiteral("BENCH-LATENCY"))) {
        std::fprintf(stderr, "bench_soundlatency: the canvas or its virtual keypad does not open\n");
        return 1;
    }
    const bool startedWithCanvas = KVSoundHost::instance()->isRunning();
    KVActionCanvasLabel *key = desk.soundKey(0, 0, tone, QString());
    int code = 0;
    while (code < 256 && Utilities::mapToSoftwareLocation(QStringLiteral("FerrixPro"), code) != key->getLocation())
        ++code;
    if (code == 256) {
        std::fprintf(stderr, "bench_soundlatency: no keypad code for the key\n");
        return 1;
    }
    KVSoundHost *host = KVSoundHost::instance();
    // Holds the key down for 15 ms. The command it sends is seen as the
    // wait wakes up for the events that sent it.
    auto press = [&desk, code, host](Onset &onset) {
        const qint64 sent = host->commandsSent();
        auto watch = [&onset, host, sent] {
            if (onset.sentNs < 0 && host->commandsSent() != sent)
                onset.sentNs = BenchSound::nowNs();
        };
        onset.askedNs = BenchSound::nowNs();
        desk.keypad->injectKeyReport(code, 1);
        BenchSound::waitFor(
            [&] {
                watch();
                return BenchSound::nowNs() - onset.askedNs >= 15000000;
            },
            100);
        desk.keypad->injectKeyReport(code, 0);
        return watch;
    };
    auto pressAgain = [&press] {
        Onset ignored;
        press(ignored);
    };
    // A person's first press comes a moment after the window shows.
    BenchSound::pause(500);

    QList<Onset> presses;
    int unheard = 0;
    // Of those, presses that sent the program nothing, and that left the key playing.
    int unsent = 0;
    int shownPlaying = 0;
    qint64 quiet = sound.recordedCount();
    for (int round = 0; round <= kPresses; ++round) {
        BenchSound::waitFor([key] { return key->getState() == 0; }, 2000);
        quiet = waitQuiet(sound, quiet);
        // Presses fall anywhere in the output's period.
        BenchSound::pause(int(QRandomGenerator::global()->bounded(20, 120)));
        Onset onset;
        const auto watch = press(onset);
        onset.index = waitLoud(sound, quiet, watch);
        presses.append(onset);
        if (onset.index < 0) {
            ++unheard;
            unsent += onset.sentNs < 0 ? 1 : 0;
            if (key->getState() != 0) {
                ++shownPlaying;
                pressAgain();
            }
            continue;
        }
        quiet = onset.index;
        BenchSound::pause(50);
        pressAgain();
    }
    waitQuiet(sound, quiet);
    desk.release();
    direct += calibrate(sound);

    const QString suffix = busy ? QStringLiteral(".busy") : QString();
    const QByteArray load = busy ? QByteArray("; ") + QByteArray::number(2 * cores) + " threads spinning" : QByteArray();
    std::printf("# time base: monitor recorded in 5 ms fragments at %d Hz, the output's sample clock placed by the "
                "promptest fragments; calibration: a click written to the output directly, %d ms buffer, write to "
                "recorded%s\n",
                sound.rate(), kProgramBufferMs, load.constData());
    if (!startedWithCanvas)
        std::printf("# the sound program was not running before the first press\n");
    if (unheard > 0)
        std::printf("# %d presses not heard within %d ms (counted as %d ms): %d sent no command, %d left the key "
                    "showing it plays\n",
                    unheard, kGiveUpMs, kGiveUpMs, unsent, shownPlaying);
    KVBench::report("sound.press_calibration.direct_stream" + suffix, delays(sound, direct), QStringLiteral("ms"));
    const QList<double> all = delays(sound, presses);
    const QList<double> later = all.mid(1);
    // Where the time goes: this program up to the command written to the
    // sound program's pipe, then the sound program and the server.
    const QList<double> toCommand = parts(sound, presses.mid(1), true);
    const QList<double> fromCommand = parts(sound, presses.mid(1), false);
    std::printf("# press to command sent: median %.3f p99 %.3f ms; command to first sample: median %.3f p99 %.3f ms\n",
                KVBench::median(toCommand), BenchSound::percentile(toCommand, 0.99), KVBench::median(fromCommand),
                BenchSound::percentile(fromCommand, 0.99));
    const QList<double> firstToCommand = parts(sound, presses.mid(0, 1), true);
    const QList<double> firstFromCommand = parts(sound, presses.mid(0, 1), false);
    if (!firstToCommand.isEmpty())
        std::printf("# first press: to command sent %.3f ms, command to first sample %.3f ms\n",
                    firstToCommand.first(), firstFromCommand.first());
    bool met = true;
    if (busy) {
        KVBench::report("sound.press_to_first_sample" + suffix, later, QStringLiteral("ms"));
        met &= KVBench::report("sound.press_to_first_sample.p99" + suffix, {BenchSound::percentile(later, 0.99)},
                               QStringLiteral("ms"), KVBench::Goal::AtMost, 150);
        KVBench::report("sound.press_to_first_sample.first" + suffix, all.mid(0, 1), QStringLiteral("ms"));
    } else {
        met &= KVBench::report("sound.press_to_first_sample", later, QStringLiteral("ms"), KVBench::Goal::AtMost, 40);
        met &= KVBench::report("sound.press_to_first_sample.p99", {BenchSound::percentile(later, 0.99)},
                               QStringLiteral("ms"), KVBench::Goal::AtMost, 80);
        met &= KVBench::report("sound.press_to_first_sample.first", all.mid(0, 1), QStringLiteral("ms"),
                               KVBench::Goal::AtMost, 80);
    }
    return met ? 0 : 1;
}
