// Loop gap: the longest silence between the passes of a looped tone, as
// recorded at the output's monitor at its own rate. The sound program
// plays a one-second 441 Hz sine at a tenth of full scale (441 whole
// periods, so its passes join without a step) with loops -1, from a WAV
// file and from an MP3 made of it by the ffmpeg command, over five passes.
//
// Silence: consecutive samples below 2% of the recorded peak. Next to a zero
// crossing the sine moves by 6% of its peak per sample, so a crossing
// leaves at most one such sample. The floor is the longest such run in the
// same tone written straight to the output by the bench, and a run counts
// as a gap of its length beyond the floor.
#include "BenchSound.h"
#include "KVBench.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

const int kPasses = 5;
const int kPitch = 441;
const int kPeak = 3277;
// A sample this loud is sound, when finding where the tone starts.
const int kLoud = 300;

struct Quiet
{
    qint64 length = 0;
    qint64 at = 0;
    qint64 peak = 0;
    // Of the run, samples the recording missed; and the periods the
    // program's output ran short while it played.
    qint64 holes = 0;
    qint64 underruns = -1;
};

// The longest run of samples below 2% of their peak, and where it starts.
Quiet longestQuiet(const std::vector<qint16> &pcm)
{
    Quiet found;
    for (qint16 sample : pcm)
        found.peak = std::max<qint64>(found.peak, std::abs(int(sample)));
    const qint64 level = std::max<qint64>(1, found.peak / 50);
    qint64 run = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        run = std::abs(int(pcm[i])) < level ? run + 1 : 0;
        if (run > found.length) {
            found.length = run;
            found.at = qint64(i) + 1 - run;
        }
    }
    return found;
}

qint64 waitLoud(BenchSound &sound, qint64 from)
{
    qint64 found = -1;
    BenchSound::waitFor(
        [&] {
            found = sound.firstLoud(from, std::numeric_limits<qint64>::max(), kLoud);
            return found >= 0;
        },
        5000);
    return found;
}

// The quietest stretch of kPasses passes from where the tone is first
// heard, leaving out their first and last 20 ms; where it is counts from
// the onset.
std::optional<Quiet> passes(BenchSound &sound, qint64 onset)
{
    const qint64 margin = sound.rate() / 50;
    const qint64 end = onset + qint64(kPasses) * sound.rate();
    if (!BenchSound::waitFor([&] { return sound.recordedCount() >= end; }, (kPasses + 3) * 1000))
        return std::nullopt;
    Quiet quiet = longestQuiet(sound.samples(onset + margin, end - margin));
    quiet.holes = sound.holesIn(onset + margin + quiet.at, onset + margin + quiet.at + quiet.length);
    quiet.at += margin;
    return quiet;
}

// The quietest stretch of the looped file, as the sound program plays it.
std::optional<Quiet> programLoop(BenchSound &sound, qint64 id, const QString &path)
{
    const qint64 underruns = sound.counts().value(QStringLiteral("underruns")).toInteger(-1);
    const qint64 from = sound.recordedCount();
    sound.send({{"op", "play"},
                {"id", id},
                {"seq", 1},
                {"url", QUrl::fromLocalFile(path).toString()},
                {"volume", 1.0},
                {"loops", -1},
                {"rate", 1.0},
                {"device", QString()}});
    if (!sound.waitState(id, 1, 5000)) {
        std::fprintf(stderr, "bench_soundloop: %s does not play\n", qPrintable(path));
        return std::nullopt;
    }
    const qint64 onset = waitLoud(sound, from);
    if (onset < 0) {
        std::fprintf(stderr, "bench_soundloop: %s is not heard\n", qPrintable(path));
        return std::nullopt;
    }
    std::optional<Quiet> quiet = passes(sound, onset);
    const qint64 underrunsAfter = sound.counts().value(QStringLiteral("underruns")).toInteger(-1);
    sound.send({{"op", "stop"}, {"id", id}, {"seq", 2}});
    sound.waitState(id, 0, 3000);
    sound.send({{"op", "drop"}, {"id", id}});
    BenchSound::pause(200);
    if (!quiet) {
        std::fprintf(stderr, "bench_soundloop: the recording of %s is short\n", qPrintable(path));
        return std::nullopt;
    }
    if (underruns >= 0 && underrunsAfter >= 0)
        quiet->underruns = underrunsAfter - underruns;
    return quiet;
}

} // namespace

int main(int argc, char *argv[])
{
    KVBench::isolate();
    QCoreApplication app(argc, argv);
    BenchSound sound;
    if (!sound.isReady()) {
        std::fprintf(stderr, "bench_soundloop: no sound server, or its monitor is not recorded\n");
        return 1;
    }
    const int rate = sound.rate();
    const std::vector<qint16> tone = BenchSound::sine(rate, kPitch, kPeak, rate);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString wav = home + "/loop.wav";
    const QString mp3 = home + "/loop.mp3";
    if (!BenchSound::writeWav(wav, tone, rate)
        || !BenchSound::ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", mp3})) {
        std::fprintf(stderr, "bench_soundloop: cannot make the tone's files\n");
        return 1;
    }

    // The floor: the same tone, pass after pass, written straight to the output.
    if (!sound.openDirect(20)) {
        std::fprintf(stderr, "bench_soundloop: cannot write to the output\n");
        return 1;
    }
    std::vector<qint16> direct;
    for (int i = 0; i < kPasses + 1; ++i)
        direct.insert(direct.end(), tone.begin(), tone.end());
    const qint64 from = sound.recordedCount();
    sound.playDirect(direct);
    const qint64 onset = waitLoud(sound, from);
    if (onset < 0) {
        std::fprintf(stderr, "bench_soundloop: the direct tone is not heard\n");
        return 1;
    }
    const std::optional<Quiet> floorRun = passes(sound, onset);
    sound.closeDirect();
    if (!floorRun) {
        std::fprintf(stderr, "bench_soundloop: the recording of the direct tone is short\n");
        return 1;
    }
    // Longer than a crossing's: the bench's own stream ran short.
    Quiet floor = *floorRun;
    if (floor.length > 2) {
        std::printf("# the tone written directly had a quiet run of %lld samples; floor taken as 1\n",
                    (long long)floor.length);
        floor.length = 1;
    }

    if (!sound.startProgram(QStringLiteral(KEYVANE_SOUND_PROGRAM))) {
        std::fprintf(stderr, "bench_soundloop: the sound program does not start\n");
        return 1;
    }
    BenchSound::pause(500);
    const std::optional<Quiet> wavQuiet = programLoop(sound, 1, wav);
    const std::optional<Quiet> mp3Quiet = programLoop(sound, 2, mp3);
    sound.stopProgram();

    std::printf("# silence: samples below 2%% of the recorded peak, beyond the longest such run of the tone written "
                "directly (%lld at peak %lld); %d passes at %d Hz\n",
                (long long)floor.length, (long long)floor.peak, kPasses, rate);
    KVBench::report(QStringLiteral("sound.loop_gap.floor_direct"), {double(floor.length)}, QStringLiteral("samples"));
    bool met = wavQuiet && mp3Quiet;
    auto describe = [rate](const char *format, const Quiet &quiet) {
        std::printf("# %s: longest quiet run %lld samples at %.3f s (%lld of them holes in the recording), peak "
                    "%lld, underruns while it played %lld\n",
                    format, (long long)quiet.length, double(quiet.at) / rate, (long long)quiet.holes,
                    (long long)quiet.peak, (long long)quiet.underruns);
    };
    auto gapOf = [&floor](const Quiet &quiet) { return double(std::max<qint64>(0, quiet.length - floor.length)); };
    if (wavQuiet) {
        describe("wav", *wavQuiet);
        met &= KVBench::report(QStringLiteral("sound.loop_gap.wav"), {gapOf(*wavQuiet)}, QStringLiteral("samples"),
                               KVBench::Goal::AtMost, 0);
        KVBench::report(QStringLiteral("sound.loop_gap.wav_ms"), {sound.samplesToMs(qint64(gapOf(*wavQuiet)))},
                        QStringLiteral("ms"));
    }
    if (mp3Quiet) {
        describe("mp3", *mp3Quiet);
        KVBench::report(QStringLiteral("sound.loop_gap.mp3"), {gapOf(*mp3Quiet)}, QStringLiteral("samples"));
        met &= KVBench::report(QStringLiteral("sound.loop_gap.mp3_ms"), {sound.samplesToMs(qint64(gapOf(*mp3Quiet)))},
                               QStringLiteral("ms"), KVBench::Goal::AtMost, 1);
    }
    return met ? 0 : 1;
}
