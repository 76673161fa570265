// What the sound program costs: sixteen overlapping voices of a long tone
// on one output, driven over its pipes. Its CPU time over ten seconds of
// them (user plus system, /proc/<pid>/stat, as a share of one core), the
// periods its output ran short meanwhile (its count), its threads (the most
// seen from start to end), its resident memory idle after start and while
// a 30-minute MP3 plays. Nothing records the output here, so it runs at the
// latency the program asks for.
#include "BenchSound.h"
#include "KVBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

// Ids 1 to 16 belong to these voices; the MP3 later plays as id 100, so the two never share an id.
const int kVoices = 16;
const int kMeasureSeconds = 10;
// play() asks for one loop, so the tone has to outlast the measurement: sixteen starts 20 ms
// apart, 500 ms of settling and ten measured seconds take about 11 s, plus any wait for the voices
// to report.
const int kToneSeconds = 20;

// The half-hour MP3, made once into the cache folder.
QString longMp3(const QString &cache)
{
    const QString path = cache + "/sine-30min-32k-mono.mp3";
    if (QFile::exists(path))
        return path;
    // Encoding goes to a second name and is renamed only when it succeeded, so an interrupted run
    // never leaves a half-made file that the check above would accept. The name still ends in .mp3
    // because ffmpeg picks the container from it.
    const QString partial = path + ".making.mp3";
    if (!BenchSound::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=441:sample_rate=44100:duration=1800", "-ac", "1",
                             "-c:a", "libmp3lame", "-b:a", "32k", partial},
                            600000)
        || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return QString();
    }
    return path;
}

QJsonObject play(qint64 id, const QString &path, double volume)
{
    // Every play carries seq 1; the stops that main() sends for the same id carry 2.
    return {{"op", "play"},
            {"id", id},
            {"seq", 1},
            {"url", QUrl::fromLocalFile(path).toString()},
            {"volume", volume},
            {"loops", 1},
            {"rate", 1.0},
            {"device", QString()}};
}

} // namespace

int main(int argc, char *argv[])
{
    // Fixed before isolate() and the application object, so nothing they change in the process can
    // alter this path.
    const QString cache = BenchSound::cacheFolder();
    KVBench::isolate();
    QCoreApplication app(argc, argv);
    BenchSound sound(0);
    if (!sound.isReady()) {
        std::fprintf(stderr, "bench_soundvoices: no sound server\n");
        return 1;
    }
    const int rate = sound.rate();
    const QString tone = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/long.wav";
    const QString mp3 = longMp3(cache);
    // The length is given in samples: at a rate of 48000, twenty seconds are 960,000. A failed
    // encoding shows up here too, as an empty mp3 path.
    if (!BenchSound::writeWav(tone, BenchSound::sine(rate * kToneSeconds, 441, 3277, rate), rate) || mp3.isEmpty()) {
        std::fprintf(stderr, "bench_soundvoices: cannot make the sound files\n");
        return 1;
    }

    if (!sound.startProgram(QStringLiteral(KEYVANE_SOUND_PROGRAM))) {
        std::fprintf(stderr, "bench_soundvoices: the sound program does not start\n");
        return 1;
    }
    const qint64 pid = sound.programPid();
    qint64 threads = 0;
    // Runs events for ms, looking at the program's threads as it goes.
    auto watch = [&](int ms) {
        QElapsedTimer watched;
        watched.start();
        do {
            threads = std::max(threads, BenchSound::statusValue(pid, "Threads"));
            // Sleeps in slices of at most 50 ms and never less than 1: watch(120) pauses about 50,
            // 50 and 20 ms, reading the thread count before each slice and once more at the end.
            BenchSound::pause(int(std::min<qint64>(50, std::max<qint64>(1, ms - watched.elapsed()))));
        } while (watched.elapsed() < ms);
        threads = std::max(threads, BenchSound::statusValue(pid, "Threads"));
    };

    // Idle after start, its output open.
    watch(2000);
    const QJsonObject idle = sound.counts();
    // The kernel gives VmRSS in kB; the reports below divide by 1024.
    const qint64 idleKb = BenchSound::statusValue(pid, "VmRSS");

    bool allPlay = true;
    for (int id = 1; id <= kVoices; ++id) {
        sound.send(play(id, tone, 0.05));
        watch(20);
    }
    // The &= does not short-circuit, so each voice is waited for even after one has failed.
    for (int id = 1; id <= kVoices; ++id)
        allPlay &= sound.waitState(id, 1, 5000);
    watch(500);
    // The counts before and after enclose the CPU readings, so an underrun within the measured
    // seconds falls between them.
    const QJsonObject before = sound.counts();
    const double tick = double(sysconf(_SC_CLK_TCK));
    QStringList perSecond;
    const qint64 firstTicks = BenchSound::cpuTicks(pid);
    qint64 ticks = firstTicks;
    QElapsedTimer measured;
    measured.start();
    for (int i = 0; i < kMeasureSeconds; ++i) {
        watch(1000);
        const qint64 now = BenchSound::cpuTicks(pid);
        // Treats the pass as exactly one second and moves in whole ticks: with 100 ticks per
        // second the finest step is 1 %. These figures are only printed, not judged.
        perSecond << QString::number(100.0 * double(now - ticks) / tick, 'f', 0);
        ticks = now;
    }
    // Uses the time that really passed, since each watch(1000) can overrun. With 100 ticks per
    // second, 30 ticks over 10 s give 100 * 30 / 100 / 10 = 3 %.
    const double cpu = 100.0 * double(ticks - firstTicks) / tick / (double(measured.nsecsElapsed()) / 1e9);
    const QJsonObject after = sound.counts();
    for (int id = 1; id <= kVoices; ++id) {
        sound.send({{"op", "stop"}, {"id", id}, {"seq", 2}});
        sound.send({{"op", "drop"}, {"id", id}});
    }
    // Gives the voices time to go before the memory of the MP3 is measured.
    watch(1000);

    // The half-hour file.
    sound.send(play(100, mp3, 0.1));
    const bool longPlays = sound.waitState(100, 1, 10000);
    qint64 longKb = 0;
    // Keeps the highest of fifty readings, about five seconds of playing, not of the whole half
    // hour.
    for (int i = 0; i < 50; ++i) {
        watch(100);
        longKb = std::max(longKb, BenchSound::statusValue(pid, "VmRSS"));
    }
    const QJsonObject during = sound.counts();
    sound.send({{"op", "stop"}, {"id", 100}, {"seq", 2}});
    sound.send({{"op", "drop"}, {"id", 100}});
    watch(500);
    sound.stopProgram();

    auto number = [](const QJsonObject &counts, const char *name) {
        // A missing count becomes -1, which no real count can be; the underrun check below relies
        // on that.
        return counts.value(QLatin1String(name)).toInteger(-1);
    };
    if (!allPlay)
        std::printf("# not every one of the %d voices reported playing\n", kVoices);
    if (!longPlays)
        std::printf("# the 30-minute MP3 did not report playing\n");
    std::printf("# counts: idle voices %lld outputs %lld rss %lld kB; during the voices: voices %lld outputs %lld "
                "threads %lld; during the MP3: voices %lld rss %lld kB\n",
                (long long)number(idle, "voices"), (long long)number(idle, "outputs"),
                (long long)number(idle, "rss"), (long long)number(after, "voices"),
                (long long)number(after, "outputs"), (long long)number(after, "threads"),
                (long long)number(during, "voices"), (long long)number(during, "rss"));
    const qint64 underrunsBefore = number(before, "underruns");
    const qint64 underrunsAfter = number(after, "underruns");
    // Voices that never played would make the costs look low, so they fail the run whatever the
    // figures say. The &= on the reports below still prints every one after a miss.
    bool met = allPlay && longPlays;
    std::printf("# cpu of each second (%%, in clock ticks of 1/%.0f s): %s\n", tick, qPrintable(perSecond.join(' ')));
    met &= KVBench::report(QStringLiteral("sound.voices.cpu"), {cpu}, QStringLiteral("%core"), KVBench::Goal::AtMost, 5);
    if (underrunsBefore >= 0 && underrunsAfter >= 0) {
        met &= KVBench::report(QStringLiteral("sound.voices.underruns"), {double(underrunsAfter - underrunsBefore)},
                               QStringLiteral("periods"), KVBench::Goal::AtMost, 0);
    } else {
        // Without both counts there is no difference to judge: the run fails and the measure is
        // reported without samples.
        met = false;
        KVBench::report(QStringLiteral("sound.voices.underruns"), QList<double>(), QStringLiteral("periods"));
    }
    met &= KVBench::report(QStringLiteral("sound.voices.threads"), {double(threads)}, QStringLiteral("threads"),
                           KVBench::Goal::AtMost, 8);
    met &= KVBench::report(QStringLiteral("sound.idle_rss"), {double(idleKb) / 1024.0}, QStringLiteral("MB"),
                           KVBench::Goal::AtMost, 40);
    met &= KVBench::report(QStringLiteral("sound.long_mp3_rss"), {double(longKb) / 1024.0}, QStringLiteral("MB"),
                           KVBench::Goal::AtMost, 80);
    return met ? 0 : 1;
}
