#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

namespace KVTest {

// Records what a sound server's output plays, from its monitor (parec), to
// tell when sound was heard. Times are milliseconds of recording: the
// recording lags the moment a sound is played by the server's latency.
class SinkRecorder
{
public:
    static const int kRate = 8000;
    // Shorter silences than this inside a sound do not end it, by default.
    static const int kJoinMs = 450;

    explicit SinkRecorder(const QString &sink = QStringLiteral("sink0"));
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    // Whether the recording runs and has delivered its first samples.
    bool isRecording();
    // How much has been recorded so far.
    qint64 recordedMs();

    struct Sound
    {
        qint64 startMs = 0;
        qint64 lengthMs = 0;
        qint64 endMs() const { return startMs + lengthMs; }
    };
    // The stretches of sound heard since the given time, in order; a
    // silence shorter than joinMs does not end one.
    QList<Sound> sounds(qint64 fromMs = 0, int joinMs = kJoinMs);
    // One line describing them, for failure messages.
    QString describe(qint64 fromMs = 0, int joinMs = kJoinMs);

private:
    void read();

    QProcess parec;
    QByteArray samples;
};

} // namespace KVTest
