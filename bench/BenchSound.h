#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class PulseNullSinks;
class QProcess;
struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// The rig of the sound benchmarks: a private sound server with one output
// that rewinds as a sound card's does ("sink0", the default), a recording
// of its monitor at the output's own rate, a stream of the bench's own
// straight to the output, and the sound program driven over its pipes.
//
// Times are nanoseconds of the monotonic clock (nowNs). Each recorded
// fragment is stamped as it arrives; a sample's time is its index at the
// output's rate plus the least (arrival - index) offset of the fragments
// that end within half a second after it: the output's sample clock,
// placed by its promptest fragments.
class BenchSound
{
public:
    // Starts the server; with a recording latency above 0 also records the
    // monitor in fragments of that length.
    explicit BenchSound(int recordingMs = 5);
    ~BenchSound();
    BenchSound(const BenchSound &) = delete;
    BenchSound &operator=(const BenchSound &) = delete;

    // The server runs, and the recording (when asked for) has delivered a
    // quarter of a second.
    bool isReady();
    QString sink() const { return QStringLiteral("sink0"); }
    int rate() const { return m_rate; }

    static qint64 nowNs();
    // Runs events until the condition holds; false after ms.
    static bool waitFor(const std::function<bool()> &condition, int ms);
    // Runs events for ms.
    static void pause(int ms);

    // ---- The monitor's recording (mono, 16 bits) ----
    qint64 recordedCount() const;
    std::vector<qint16> samples(qint64 from, qint64 to) const;
    qint64 timeOfSample(qint64 index) const;
    double samplesToMs(qint64 count) const { return double(count) * 1000.0 / m_rate; }
    // The first sample in [from, to) whose magnitude reaches level; -1 if none.
    qint64 firstLoud(qint64 from, qint64 to, int level) const;
    // Where the quiet (below level) up to the end of the recording began;
    // the recording's end when its last sample is loud.
    qint64 quietSince(qint64 from, int level) const;
    // Samples in [from, to) that the server left as holes, recorded as silence.
    qint64 holesIn(qint64 from, qint64 to) const;

    // ---- The bench's own stream to the output ----
    // Mono at the output's rate, with the given target buffer, as the sound
    // program's stream is; silence while nothing is queued.
    bool openDirect(int bufferMs);
    void closeDirect();
    // Queues the samples; the time the stream took their first one, after
    // what it holds already; -1 if it did not within a second.
    qint64 playDirect(const std::vector<qint16> &pcm);

    // ---- The sound program over its pipes ----
    bool startProgram(const QString &path);
    void stopProgram();
    qint64 programPid() const;
    void send(const QJsonObject &command);
    // The first report not taken yet that matches, taken; waits up to ms.
    std::optional<QJsonObject> takeReport(const std::function<bool(const QJsonObject &)> &matches, int ms);
    // Waits for the program's "state" report of an id.
    bool waitState(qint64 id, int state, int ms);
    // The answer of a count, empty when none came.
    QJsonObject counts(int ms = 3000);

    // ---- Files and processes ----
    // The folder kept between runs for files slow to make; call before
    // KVBench::isolate() moves the cache.
    static QString cacheFolder();
    // Runs ffmpeg quietly with the arguments; false when it fails.
    static bool ffmpeg(const QStringList &arguments, int ms = 120000);
    // Writes 16-bit mono PCM as a WAV file.
    static bool writeWav(const QString &path, const std::vector<qint16> &pcm, int rate);
    // A sine of the given pitch and peak, whole periods long when they fit.
    static std::vector<qint16> sine(int count, double pitch, int peak, int rate);
    // User plus system time in clock ticks, and a number of the process's
    // status ("Threads", "VmRSS"); -1 when unknown.
    static qint64 cpuTicks(qint64 pid);
    static qint64 statusValue(qint64 pid, const QByteArray &name);
    // The value at the given fraction of the sorted samples (nearest rank).
    static double percentile(QList<double> samples, double fraction);

private:
    struct Arrival
    {
        qint64 end;
        qint64 ns;
    };

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onRead(pa_stream *stream, size_t bytes, void *self);
    static void onWrite(pa_stream *stream, size_t bytes, void *self);
    bool connectContext();
    bool waitStream(pa_stream *stream);
    qint64 offsetAfter(qint64 index) const;
    void readProgram();

    std::unique_ptr<PulseNullSinks> m_server;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_recording = nullptr;
    pa_stream *m_direct = nullptr;
    int m_rate = 44100;
    int m_recordingMs = 0;

    mutable std::mutex m_mutex;
    std::vector<qint16> m_recorded;
    std::vector<Arrival> m_arrivals;
    // Holes as [first, end) ranges of samples.
    std::vector<std::pair<qint64, qint64>> m_holes;
    // Samples queued on the direct stream and the time it took the first.
    std::vector<qint16> m_pending;
    size_t m_pendingAt = 0;
    qint64 m_pendingTakenNs = -1;

    std::unique_ptr<QProcess> m_program;
    QByteArray m_programOutput;
    QList<QJsonObject> m_reports;
    qint64 m_lastAsk = 0;
};
