/*
 * Turns the raw 16-bit mono samples that a parec process writes to a file into times and lengths
 * of sound and silence. The constructor settles the sample rate and then starts parec with it. The
 * queries call read() to copy what the file has gained into samples, and scan that copy. Positions
 * are sample indexes inside and milliseconds outside, both counted from the start of the
 * recording.
 */
#include "SinkRecorder.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace KVTest {

namespace {

// A window is loud when its mean level passes this (a tone at a tenth of
// full scale is far above it).
const int kLoud = 300;

// The output's rate, from the server's list of outputs; 0 when it does not say.
int rateOf(const QString &sink)
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sinks"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return 0;
    // "0	sink0	module-null-sink.c	s16le 2ch 44100Hz	IDLE"
    static const QRegularExpression hertz(QStringLiteral("\\b(\\d+)Hz\\b"));
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // The whole second field has to match, so sink1 does not pick up the line of sink10.
        if (line.section('\t', 1, 1) != sink)
            continue;
        const QRegularExpressionMatch match = hertz.match(line);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    return 0;
}

} // namespace

SinkRecorder::SinkRecorder(const QString &sink)
{
    if (const int own = rateOf(sink); own > 0)
        sampleRate = own;
    // The file is opened first because a temporary file has no final name until then, and parec is
    // given that name. If this fails no parec runs, and the queries see no samples.
    if (!file.open())
        return;
    parec.setProcessChannelMode(QProcess::ForwardedChannels);
    parec.start("parec", {"--device=" + sink + ".monitor", "--format=s16le", "--channels=1",
                          QString("--rate=%1").arg(sampleRate), "--latency-msec=20", "--raw", file.fileName()});
}

SinkRecorder::~SinkRecorder()
{
    if (parec.state() != QProcess::NotRunning) {
        parec.kill();
        parec.waitForFinished(3000);
    }
}

void SinkRecorder::read()
{
    if (!file.isOpen())
        return;
    const qint64 size = file.size();
    // The bytes already held are the offset to go on from. A read may end in the middle of a
    // sample; sampleCount() rounds down, so that half waits for the next read.
    if (size > samples.size() && file.seek(samples.size()))
        samples.append(file.read(size - samples.size()));
}

bool SinkRecorder::isRecording()
{
    if (parec.state() == QProcess::NotRunning)
        return false;
    read();
    // A second in: the server has settled the monitor's stream.
    return sampleCount() >= sampleRate;
}

bool SinkRecorder::waitForFirstSamples(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] {
            read();
            return sampleCount() > 0;
        },
        timeoutMs);
}

qint64 SinkRecorder::recordedMs()
{
    read();
    return sampleCount() * 1000 / sampleRate;
}

QList<SinkRecorder::Sound> SinkRecorder::sounds(qint64 fromMs, int joinMs)
{
    // Called for its read(), which can move the buffer, so the data pointer is taken afterwards.
    recordedMs();
    const auto *data = reinterpret_cast<const uchar *>(samples.constData());
    const qint64 count = sampleCount();
    // 10 ms of samples: 441 at 44100 Hz, 480 at 48000 Hz. A shorter rest at the end is not
    // examined.
    const qint64 window = sampleRate / 100;
    QList<Sound> found;
    qint64 quietSince = -1;
    bool inSound = false;
    for (qint64 first = std::max<qint64>(0, sampleAt(fromMs)); first + window <= count; first += window) {
        qint64 level = 0;
        for (qint64 i = first; i < first + window; ++i)
            level += std::abs(qFromLittleEndian<qint16>(data + 2 * i));
        const qint64 atMs = first * 1000 / sampleRate;
        if (level / window > kLoud) {
            // With joinMs 450 and quiet since 110 ms, a loud window at 550 ms (440 ms later)
            // extends the sound, and one at 560 ms starts a new one.
            if (!inSound || (quietSince >= 0 && atMs - quietSince >= joinMs))
                found.append(Sound{atMs, 0});
            inSound = true;
            quietSince = -1;
            found.last().lengthMs = (first + window) * 1000 / sampleRate - found.last().startMs;
        } else if (inSound && quietSince < 0) {
            quietSince = atMs;
        }
    }
    return found;
}

QString SinkRecorder::describe(qint64 fromMs, int joinMs)
{
    QStringList parts;
    for (const Sound &sound : sounds(fromMs, joinMs))
        parts << QString("%1+%2").arg(sound.startMs).arg(sound.lengthMs);
    return QString("heard at %1 ms of %2 ms recorded").arg(parts.join(", "), QString::number(recordedMs()));
}

SinkRecorder::Silence SinkRecorder::longestSilence(qint64 fromMs, qint64 toMs, int level)
{
    recordedMs();
    const auto *data = reinterpret_cast<const uchar *>(samples.constData());
    const qint64 last = std::min(sampleAt(toMs), sampleCount());
    qint64 bestStart = -1;
    qint64 best = 0;
    qint64 runStart = -1;
    // Goes one step past the last sample so that a run reaching the end is closed by the same
    // code; i < last is tested before the data is read.
    for (qint64 i = std::max<qint64>(0, sampleAt(fromMs)); i <= last; ++i) {
        if (i < last && std::abs(qFromLittleEndian<qint16>(data + 2 * i)) < level) {
            if (runStart < 0)
                runStart = i;
            continue;
        }
        // A strict comparison keeps the earliest of equally long runs.
        if (runStart >= 0 && i - runStart > best) {
            best = i - runStart;
            bestStart = runStart;
        }
        runStart = -1;
    }
    Silence silence;
    silence.samples = best;
    silence.lengthMs = double(best) * 1000 / sampleRate;
    if (bestStart >= 0)
        silence.startMs = bestStart * 1000 / sampleRate;
    return silence;
}

} // namespace KVTest
