#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

namespace KVTest {

// Records what a sound server's output plays, from its monitor (parec), to
// tell when sound was heard. Times are milliseconds of recording: the
// recording lags the moment a sound is played by the server's latency.
// It records mono at the output's own rate, so that no resampler smooths
// over a short gap, into a file, so that none of it is dropped while the
// test is busy.
class SinkRecorder
{
public:
    // The rate recorded at when the server does not tell the output's own.
    static const int kRate = 44100;
    // Shorter silences than this inside a sound do not end it, by default.
    static const int kJoinMs = 450;
    // A sample quieter than this is silent: about -50 dB of full scale,
    // well below any sample of a tone away from its zero crossings.
    static const int kQuietLevel = 100;

    explicit SinkRecorder(const QString &sink = QStringLiteral("sink0"));
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    // Samples a second of the recording: the output's own rate.
    int rate() const { return sampleRate; }

    // Whether the recording runs and has delivered its first samples.
    bool isRecording();
    // Waits for the recording's first samples, at most the given time.
    bool waitForFirstSamples(int timeoutMs);
    // How much has been recorded so far.
    qint64 recordedMs();

    struct Sound
    {
        qint64 startMs = 0;
        qint64 lengthMs = 0;
        qint64 endMs() const { return startMs + lengthMs; }
    };
    // The stretches of sound heard since the given time, in order, found in
    // windows of 10 ms; a silence shorter than joinMs does not end one (0
    // ends one at every quiet window).
    QList<Sound> sounds(qint64 fromMs = 0, int joinMs = kJoinMs);
    // One line describing them, for failure messages.
    QString describe(qint64 fromMs = 0, int joinMs = kJoinMs);

    struct Silence
    {
        qint64 startMs = -1; // -1: no silent sample
        qint64 samples = 0;
        double lengthMs = 0;
    };
    // The longest run of consecutive samples quieter than the level within
    // [fromMs, toMs) of the recording, sample by sample.
    Silence longestSilence(qint64 fromMs, qint64 toMs, int level = kQuietLevel);

private:
    void read();
    qint64 sampleCount() const { return samples.size() / 2; }
    qint64 sampleAt(qint64 ms) const { return ms * sampleRate / 1000; }

    int sampleRate = kRate;
    QTemporaryFile file;
    QProcess parec;
    QByteArray samples;
};

} // namespace KVTest
