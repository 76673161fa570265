/*
 * Records what a private PulseAudio server plays, places the samples in time, and drives a sound
 * program whose answers come back as lines of JSON. The PulseAudio callbacks run on the mainloop's
 * own thread: onRead() appends to the recording and onWrite() empties the queue, both under
 * m_mutex, while the queries read from the caller's thread. The mainloop lock is separate and
 * guards the PulseAudio objects. connectContext() comes before either stream, since it finds the
 * rate they use. Program reports are queued by readProgram() and picked out by takeReport() while
 * waitFor() runs events.
 */
#include "BenchSound.h"

#include "WavFile.h"

#include "PulseNullSinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QtEndian>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Fragments that end this long after a sample place it in time.
const double kOffsetWindowSeconds = 0.5;

} // namespace

BenchSound::BenchSound(int recordingMs)
    : m_server(std::make_unique<PulseNullSinks>(QStringList{QStringLiteral("Bench Speakers")},
                                                PulseNullSinks::Rewinds::On))
    , m_recordingMs(recordingMs)
{
    // Room for 120 seconds at the default rate, 5,292,000 samples, as the output's rate is not
    // known yet. It spares onRead() from moving the whole recording while it holds the mutex.
    m_recorded.reserve(size_t(m_rate) * 120);
    if (!m_server->isRunning() || !connectContext())
        return;
    if (recordingMs <= 0)
        return;
    // The loop's thread is already running, so the stream is made and set up under its lock, which
    // waitStream() needs held as well.
    pa_threaded_mainloop_lock(m_loop);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(m_rate), 1};
    m_recording = pa_stream_new(m_context, "bench monitor", &spec, nullptr);
    pa_stream_set_state_callback(m_recording, &BenchSound::onStreamState, this);
    pa_stream_set_read_callback(m_recording, &BenchSound::onRead, this);
    // As parec --latency-msec does: fragments of that length, asked of the output.
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server; fragsize is the one that matters for recording.
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // For example, 5 ms at 44100 Hz is 220 whole samples of two bytes, so 440 bytes.
    attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(recordingMs) * 1000, &spec));
    // PulseAudio names the source that carries an output's sound after the output, with ".monitor"
    // added.
    const QByteArray monitor = (sink() + QStringLiteral(".monitor")).toUtf8();
    pa_stream_connect_record(m_recording, monitor.constData(), &attr,
                             pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE));
    const bool ready = waitStream(m_recording);
    pa_threaded_mainloop_unlock(m_loop);
    if (!ready)
        std::fprintf(stderr, "BenchSound: the monitor cannot be recorded\n");
}

BenchSound::~BenchSound()
{
    // The teardown runs from the users to what they use: the program, the streams, the context,
    // the loop. The server goes last of all, because m_server is the first member declared and
    // members are destroyed in reverse.
    stopProgram();
    if (m_loop) {
        closeDirect();
        pa_threaded_mainloop_lock(m_loop);
        if (m_recording) {
            pa_stream_disconnect(m_recording);
            pa_stream_unref(m_recording);
            m_recording = nullptr;
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        // Stopping waits for the loop's thread to end, and that thread needs the lock to get
        // there, so it must be given up first.
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

// Runs on the loop's thread and only wakes the wait in connectContext(), which reads the state
// itself.
void BenchSound::onContextState(pa_context *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<BenchSound *>(self)->m_loop, 0);
}

void BenchSound::onStreamState(pa_stream *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<BenchSound *>(self)->m_loop, 0);
}

// The loop starts first and the callback is set before connecting, so no change of state is
// missed. On failure the objects made so far stay in their members for the destructor to free.
bool BenchSound::connectContext()
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "keyvane bench");
    pa_context_set_state_callback(m_context, &BenchSound::onContextState, this);
    // Without autospawn, a server that cannot be reached is a failure and does not start another
    // one in its place.
    bool ready = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    while (ready) {
        // Read again after every wake-up, as a signal says that something changed but not what.
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            ready = false;
        else
            pa_threaded_mainloop_wait(m_loop);
    }
    if (ready) {
        // The output's own rate: recorded and written without resampling.
        const QByteArray name = sink().toUtf8();
        pa_operation *operation = pa_context_get_sink_info_by_name(
            m_context, name.constData(),
            [](pa_context *, const pa_sink_info *info, int eol, void *self) {
                auto *sound = static_cast<BenchSound *>(self);
                // PulseAudio calls this once with the output's data and once more to mark the end
                // of the list, where info is null. If the query fails, m_rate keeps its default of
                // 44100.
                if (eol == 0 && info)
                    sound->m_rate = int(info->sample_spec.rate);
                pa_threaded_mainloop_signal(sound->m_loop, 0);
            },
            this);
        // The operation's state decides, not the number of signals, since the callback signals at
        // each call.
        while (operation && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop);
        if (operation)
            pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(m_loop);
    return ready;
}

// The caller holds the mainloop lock. The wait releases it while it sleeps, which lets the
// callbacks run and signal, and holds it again on return.
bool BenchSound::waitStream(pa_stream *stream)
{
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        pa_threaded_mainloop_wait(m_loop);
    }
}

void BenchSound::onRead(pa_stream *stream, size_t, void *self)
{
    auto *sound = static_cast<BenchSound *>(self);
    // Taken before the mutex, so that waiting for a reader does not make the fragments look later
    // than they were.
    const qint64 now = nowNs();
    std::lock_guard<std::mutex> lock(sound->m_mutex);
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        // No bytes means the buffer is empty, and then there is nothing to drop. A hole differs
        // from this: its length is given but its data is null.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        const size_t count = bytes / 2;
        if (data) {
            const auto *first = static_cast<const qint16 *>(data);
            sound->m_recorded.insert(sound->m_recorded.end(), first, first + count);
        } else {
            // A hole keeps its length, so that indexes stay times.
            const qint64 first = qint64(sound->m_recorded.size());
            sound->m_holes.emplace_back(first, first + qint64(count));
            sound->m_recorded.resize(sound->m_recorded.size() + count, 0);
        }
        pa_stream_drop(stream);
    }
    // One entry covers all that this call drained. The ends never decrease, which the binary
    // search in offsetAfter() relies on.
    sound->m_arrivals.push_back(Arrival{qint64(sound->m_recorded.size()), now});
}

void BenchSound::onWrite(pa_stream *stream, size_t bytes, void *self)
{
    auto *sound = static_cast<BenchSound *>(self);
    const qint64 now = nowNs();
    // Starts as zeros, so whatever the queue does not fill plays as silence and the stream keeps
    // running. With 1,000 samples queued and requests of 882 bytes, the calls take 441, 441 and
    // 118 samples, and the third block ends in 323 zeros.
    std::vector<qint16> block(bytes / 2, 0);
    {
        std::lock_guard<std::mutex> lock(sound->m_mutex);
        const size_t left = sound->m_pending.size() - sound->m_pendingAt;
        const size_t taken = std::min(left, block.size());
        if (taken > 0) {
            // True just for the block that takes the first queued sample, so later blocks leave
            // the time alone.
            if (sound->m_pendingAt == 0)
                sound->m_pendingTakenNs = now;
            std::copy_n(sound->m_pending.begin() + qsizetype(sound->m_pendingAt), taken, block.begin());
            sound->m_pendingAt += taken;
        }
    }
    // Without a free callback PulseAudio copies the data, so the local block may go out of scope.
    pa_stream_write(stream, block.data(), block.size() * 2, nullptr, 0, PA_SEEK_RELATIVE);
}

bool BenchSound::isReady()
{
    if (!m_server->isRunning() || !m_context)
        return false;
    if (m_recordingMs <= 0)
        return true;
    // A quarter of a second at 44100 Hz is 11025 samples. Offsets are then based on many fragments
    // instead of the first few.
    return waitFor([this] { return recordedCount() >= m_rate / 4; }, 5000);
}

qint64 BenchSound::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The condition is tested before any event is run, so one that already holds returns at once. It
// may run many times and while other handlers are active, so it should be cheap.
bool BenchSound::waitFor(const std::function<bool()> &condition, int ms)
{
    // Events wake the wait at once, as in the program's own loop; the timer
    // looks at the condition every millisecond meanwhile.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > ms)
            return false;
        // This may sleep until an event comes; the ticking timer guarantees one, and without it
        // the time limit might not be noticed.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BenchSound::pause(int ms)
{
    waitFor([] { return false; }, ms);
}

qint64 BenchSound::recordedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return qint64(m_recorded.size());
}

// The range is cut to what is recorded: with 1,000 samples, 900 to 1,200 yields 100, and a
// reversed range yields none.
std::vector<qint16> BenchSound::samples(qint64 from, qint64 to) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    from = std::clamp<qint64>(from, 0, qint64(m_recorded.size()));
    to = std::clamp<qint64>(to, from, qint64(m_recorded.size()));
    return std::vector<qint16>(m_recorded.begin() + from, m_recorded.begin() + to);
}

// An offset is the arrival time minus the time the sample count alone gives. At 48000 Hz, for
// index 48,000 the window ends at 72,000. A fragment ending at 48,000 that arrives at T + 1,004 ms
// gives T + 4 ms; one ending at 72,000 that arrives at T + 1,501 ms gives T + 1 ms. The lesser
// wins, so the sample lies at T + 1,001 ms.
qint64 BenchSound::offsetAfter(qint64 index) const
{
    // Caller holds the mutex.
    const auto first = std::lower_bound(m_arrivals.cbegin(), m_arrivals.cend(), index,
                                        [](const Arrival &arrival, qint64 at) { return arrival.end < at; });
    const qint64 last = index + qint64(kOffsetWindowSeconds * m_rate);
    qint64 best = std::numeric_limits<qint64>::max();
    // The first fragment counts even when it ends beyond the window, so a long fragment still
    // gives an offset.
    for (auto it = first; it != m_arrivals.cend() && (it == first || it->end <= last); ++it)
        best = std::min(best, it->ns - it->end * 1000000000LL / m_rate);
    // An index past the last arrival falls back on the latest fragment; with no arrivals at all
    // the offset is 0.
    if (best == std::numeric_limits<qint64>::max() && !m_arrivals.empty())
        best = m_arrivals.back().ns - m_arrivals.back().end * 1000000000LL / m_rate;
    return best == std::numeric_limits<qint64>::max() ? 0 : best;
}

qint64 BenchSound::timeOfSample(qint64 index) const
{
    // Locked once for both terms. The mutex is not recursive, so offsetAfter() must not lock it
    // again.
    std::lock_guard<std::mutex> lock(m_mutex);
    return index * 1000000000LL / m_rate + offsetAfter(index);
}

qint64 BenchSound::firstLoud(qint64 from, qint64 to, int level) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    to = std::min<qint64>(to, qint64(m_recorded.size()));
    for (qint64 i = std::max<qint64>(0, from); i < to; ++i) {
        // As an int the magnitude of the lowest sample, 32768, fits.
        if (std::abs(int(m_recorded[size_t(i)])) >= level)
            return i;
    }
    return -1;
}

// Walks back from the end and stops behind the last loud sample. If that is number 899 of 1,000,
// the result is 900; if all is quiet from the start of the range, the result is that start.
qint64 BenchSound::quietSince(qint64 from, int level) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 i = qint64(m_recorded.size());
    while (i > std::max<qint64>(0, from) && std::abs(int(m_recorded[size_t(i - 1)])) < level)
        --i;
    return i;
}

qint64 BenchSound::holesIn(qint64 from, qint64 to) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 count = 0;
    // Adds up the overlaps. A hole from 100 to 300 and a range from 200 to 1,000 share 100
    // samples; where they do not meet the difference is negative and counts as 0.
    for (const auto &[first, end] : m_holes)
        count += std::max<qint64>(0, std::min(end, to) - std::max(first, from));
    return count;
}

bool BenchSound::openDirect(int bufferMs)
{
    closeDirect();
    if (!m_context)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(m_rate), 1};
    m_direct = pa_stream_new(m_context, "bench direct", &spec, nullptr);
    pa_stream_set_state_callback(m_direct, &BenchSound::onStreamState, this);
    pa_stream_set_write_callback(m_direct, &BenchSound::onWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // For playback tlength is the field that sets the delay: 20 ms at 48000 Hz is 960 samples, or
    // 1,920 bytes.
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(bufferMs) * 1000, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const QByteArray name = sink().toUtf8();
    pa_stream_connect_playback(m_direct, name.constData(), &attr,
                               pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE), nullptr, nullptr);
    const bool ready = waitStream(m_direct);
    // Released before the pause, as the loop's thread needs the lock to call onWrite() meanwhile.
    pa_threaded_mainloop_unlock(m_loop);
    // Settled: the stream runs on silence.
    pause(300);
    return ready;
}

void BenchSound::closeDirect()
{
    if (!m_loop || !m_direct)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // Removed under the lock before disconnecting, so onWrite() is not called for a stream on its
    // way out. The null pointer afterwards makes a second call do nothing and playDirect() return
    // -1.
    pa_stream_set_write_callback(m_direct, nullptr, nullptr);
    pa_stream_disconnect(m_direct);
    pa_stream_unref(m_direct);
    m_direct = nullptr;
    pa_threaded_mainloop_unlock(m_loop);
}

qint64 BenchSound::playDirect(const std::vector<qint16> &pcm)
{
    if (!m_direct || pcm.empty())
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Replaces the queue, so samples of an earlier call that were not yet taken are lost. The
        // time is reset in the same locked step, or the wait below could return the earlier call's
        // time.
        m_pending = pcm;
        m_pendingAt = 0;
        m_pendingTakenNs = -1;
    }
    qint64 taken = -1;
    waitFor(
        [this, &taken] {
            std::lock_guard<std::mutex> lock(m_mutex);
            taken = m_pendingTakenNs;
            return taken >= 0;
        },
        1000);
    return taken;
}

bool BenchSound::startProgram(const QString &path)
{
    stopProgram();
    m_program = std::make_unique<QProcess>();
    // The program's errors go straight to the bench's own error output, while its standard output
    // stays piped for the reports.
    m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(m_program.get(), &QProcess::readyReadStandardOutput, [this] { readProgram(); });
    m_program->start(path, QStringList());
    return m_program->waitForStarted(5000);
}

void BenchSound::stopProgram()
{
    if (!m_program)
        return;
    if (m_program->state() != QProcess::NotRunning) {
        // Its input closed, the program ends.
        m_program->closeWriteChannel();
        // A program that does not end within three seconds is killed, so a hung one cannot block
        // the bench for good.
        if (!m_program->waitForFinished(3000)) {
            m_program->kill();
            m_program->waitForFinished(1000);
        }
    }
    m_program.reset();
    // Reports and half lines of this run must not match a wait made for the next program.
    m_reports.clear();
    m_programOutput.clear();
}

qint64 BenchSound::programPid() const
{
    return m_program ? qint64(m_program->processId()) : -1;
}

// The line break ends a command, and compact JSON has none inside. With no program the command is
// dropped.
void BenchSound::send(const QJsonObject &command)
{
    if (m_program)
        m_program->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void BenchSound::readProgram()
{
    m_programOutput.append(m_program->readAllStandardOutput());
    qsizetype end = 0;
    // Output arrives in arbitrary pieces, so just whole lines are parsed and an unfinished one
    // stays for the next call. Lines that are not JSON objects are skipped.
    while ((end = m_programOutput.indexOf('\n')) >= 0) {
        const QJsonDocument document = QJsonDocument::fromJson(m_programOutput.left(end));
        m_programOutput.remove(0, end + 1);
        if (document.isObject())
            m_reports.append(document.object());
    }
    // Reports nobody waits for do not pile up.
    if (m_reports.size() > 4096)
        m_reports.remove(0, m_reports.size() - 4096);
}

std::optional<QJsonObject> BenchSound::takeReport(const std::function<bool(const QJsonObject &)> &matches, int ms)
{
    std::optional<QJsonObject> found;
    waitFor(
        [&] {
            // Looks from the oldest report on, so one that came before the call counts too. Those
            // that do not match stay queued for other waits.
            for (qsizetype i = 0; i < m_reports.size(); ++i) {
                if (matches(m_reports.at(i))) {
                    found = m_reports.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

bool BenchSound::waitState(qint64 id, int state, int ms)
{
    return takeReport(
               [id, state](const QJsonObject &report) {
                   return report.value(QStringLiteral("op")).toString() == QLatin1String("state")
                       && report.value(QStringLiteral("id")).toInteger() == id
                       && report.value(QStringLiteral("state")).toInt() == state;
               },
               ms)
        .has_value();
}

QJsonObject BenchSound::counts(int ms)
{
    // A fresh number for each question, so a late answer to one that timed out is not taken for
    // this one.
    const qint64 ask = ++m_lastAsk;
    send({{"op", "count"}, {"ask", ask}});
    const std::optional<QJsonObject> answer = takeReport(
        [ask](const QJsonObject &report) {
            return report.value(QStringLiteral("op")).toString() == QLatin1String("count")
                && report.value(QStringLiteral("ask")).toInteger() == ask;
        },
        ms);
    return answer.value_or(QJsonObject());
}

QString BenchSound::cacheFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = base + QStringLiteral("/keyvane-bench");
    QDir().mkpath(folder);
    return folder;
}

bool BenchSound::ffmpeg(const QStringList &arguments, int ms)
{
    QProcess tool;
    // Merged, so that readAll() below also returns what ffmpeg writes to its error output.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // Also false when ffmpeg cannot be started, in which case nothing is printed.
    if (!tool.waitForFinished(ms)) {
        tool.kill();
        tool.waitForFinished(1000);
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg: %s\n", tool.readAll().constData());
        return false;
    }
    return true;
}

bool BenchSound::writeWav(const QString &path, const std::vector<qint16> &pcm, int rate)
{
    const QByteArray bytes = KVTest::wavBytesOf(pcm, rate);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// At 48000 Hz a pitch of 1000 has 48 samples to a period, so sample 12 is the first at the peak. A
// negative count gives an empty result.
std::vector<qint16> BenchSound::sine(int count, double pitch, int peak, int rate)
{
    std::vector<qint16> pcm(size_t(std::max(0, count)));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = qint16(std::lround(peak * std::sin(2 * M_PI * pitch * double(i) / rate)));
    return pcm;
}

qint64 BenchSound::cpuTicks(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The name stands in parentheses and may itself hold spaces or parentheses, so the last one
    // closes it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    // After the name: state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // The list starts at field 3, so field 14 is at index 11 and field 15 at index 12, which takes
    // at least 13 entries.
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

qint64 BenchSound::statusValue(qint64 pid, const QByteArray &name)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The colon keeps a name from matching a longer one that begins with it. A line such as
        // "VmRSS: 1234 kB" gives 1234, without regard to the unit.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

double BenchSound::percentile(QList<double> samples, double fraction)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Ranks count from 1: for three samples and a fraction of 0.5, 1.5 rounds up to rank 2, the
    // middle one at index 1. A fraction of 0 gives rank 0, which the clamp below turns into the
    // smallest sample.
    const qsizetype rank = qsizetype(std::ceil(fraction * double(samples.size())));
    return samples.at(std::clamp<qsizetype>(rank - 1, 0, samples.size() - 1));
}
