#include "SinkRecorder.h"

#include <QStringList>
#include <QtEndian>

#include <cstdlib>

namespace KVTest {

namespace {

// Level windows of 10 ms; a window is loud when its mean level passes the
// threshold (a tone at a tenth of full scale is far above it).
const int kWindow = SinkRecorder::kRate / 100;
const int kLoud = 300;

} // namespace

SinkRecorder::SinkRecorder(const QString &sink)
{
    parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parec.start("parec", {"--device=" + sink + ".monitor", "--format=s16le", "--channels=1",
                          QString("--rate=%1").arg(kRate), "--latency-msec=20", "--raw"});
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
    samples.append(parec.readAllStandardOutput());
}

bool SinkRecorder::isRecording()
{
    if (parec.state() != QProcess::Running)
        return false;
    parec.waitForReadyRead(0);
    read();
    // A second in: the server has settled the monitor's stream.
    return samples.size() / 2 >= kRate;
}

qint64 SinkRecorder::recordedMs()
{
    parec.waitForReadyRead(0);
    read();
    return qint64(samples.size() / 2) * 1000 / kRate;
}

QList<SinkRecorder::Sound> SinkRecorder::sounds(qint64 fromMs, int joinMs)
{
    recordedMs();
    const auto *data = reinterpret_cast<const uchar *>(samples.constData());
    const qint64 count = samples.size() / 2;
    QList<Sound> found;
    qint64 quietSince = -1;
    bool inSound = false;
    for (qint64 first = fromMs * kRate / 1000; first + kWindow <= count; first += kWindow) {
        qint64 level = 0;
        for (qint64 i = first; i < first + kWindow; ++i)
            level += std::abs(qFromLittleEndian<qint16>(data + 2 * i));
        const qint64 atMs = first * 1000 / kRate;
        if (level / kWindow > kLoud) {
            if (!inSound || (quietSince >= 0 && atMs - quietSince >= joinMs))
                found.append(Sound{atMs, 0});
            inSound = true;
            quietSince = -1;
            found.last().lengthMs = atMs + 10 - found.last().startMs;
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

} // namespace KVTest
