/*
 * Turns the starter's commands into one voice in an output's mix and reports back what becomes of
 * it. A play goes through play(), withOutput(), decode() and start(); the waits for the output and
 * the decoder end in callbacks, which compare the generation they captured with the current one
 * and do nothing when a stop or newer play has raised it. From start() on, outputChanged() reads
 * the mixer voice to tell when it sounds or has ended. Volume, rate and pause are kept here, so
 * that they also reach a voice that is still loading.
 */
#include "KVSoundVoice.h"

#include "KVClipCache.h"
#include "KVDecodeWorker.h"
#include "KVMixerVoice.h"
#include "KVPulseOutput.h"
#include "KVSoundClip.h"
#include "KVSoundServer.h"
#include "KVSoundStream.h"

#include <QDebug>
#include <QJsonValue>

namespace {

// The starter's numbers for playback states and media statuses.
enum State { Stopped = 0, Playing = 1, Paused = 2 };
enum Status { Loading = 1, Loaded = 2, Buffered = 5, EndOfMedia = 6, InvalidMedia = 7 };

// A missing or non-numeric volume counts as 1; others are held within 0 and 1.
float volumeOf(const QJsonObject &message)
{
    return float(qBound(0.0, message.value(QStringLiteral("volume")).toDouble(1.0), 1.0));
}

} // namespace

KVSoundVoice::KVSoundVoice(qint64 id, KVSoundServer *server, std::function<void(QJsonObject)> send, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_server(server)
    , m_send(std::move(send))
{
    m_reporter.setInterval(kReportMs);
    connect(&m_reporter, &QTimer::timeout, this, &KVSoundVoice::report);
}

KVSoundVoice::~KVSoundVoice()
{
    stopVoice();
}

bool KVSoundVoice::isMixing() const
{
    return m_voice && m_voice->end() == KVMixerVoice::End::None;
}

void KVSoundVoice::tell(QJsonObject message)
{
    message.insert(QStringLiteral("id"), m_id);
    m_send(message);
}

void KVSoundVoice::tellState(int state)
{
    tell({{"op", "state"}, {"seq", m_seq}, {"state", state}});
}

// The status is stored first because the report that follows carries it too.
void KVSoundVoice::tellStatus(int status)
{
    m_status = status;
    tell({{"op", "status"}, {"status", status}});
    report();
}

// Converts the voice's frames at the output's rate: 96000 frames at 48000 give 2000 ms. Without a
// voice, or once the output object is gone, it is 0.
qint64 KVSoundVoice::positionMs() const
{
    if (!m_voice || !m_output)
        return 0;
    const int rate = m_output->format().rate;
    return rate > 0 ? m_voice->position() * 1000 / rate : 0;
}

void KVSoundVoice::report()
{
    QJsonObject message{{"op", "report"},
                        {"source", m_url.toString()},
                        {"position", positionMs()},
                        {"status", m_status},
                        {"loops", m_loops},
                        {"outputs", m_output ? 1 : 0}};
    QByteArray device = m_device;
    if (m_output)
        device = m_output->sinkName().isEmpty() ? m_output->requestedName() : m_output->sinkName();
    // The device goes out only when it differs from the one last told. The flag is needed for the
    // first report, as an empty name would equal the initial empty one.
    if (!m_toldAny || device != m_toldDevice) {
        message.insert(QStringLiteral("device"), QString::fromUtf8(device));
        m_toldDevice = device;
        m_toldAny = true;
    }
    tell(message);
}

// Raising the generation cancels the callbacks still waiting for an output or a file. The pause
// flag is left alone, and nothing is told: callers send the state themselves.
void KVSoundVoice::stopVoice()
{
    ++m_generation;
    m_loading = false;
    m_awaitingPlaying = false;
    m_reporter.stop();
    if (m_voice)
        m_voice->stop();
    m_voice.reset();
}

void KVSoundVoice::fail(Error error, const QString &why)
{
    qWarning().noquote() << "Cannot play" << m_url.toLocalFile() + ':' << why;
    stopVoice();
    tell({{"op", "error"}, {"error", int(error)}, {"text", why}});
    tellStatus(InvalidMedia);
    tellState(Stopped);
}

// Runs the callback at once when the output is ready, otherwise when it opens. If the output is
// lost first, the play fails, unless the generation has moved on in the meantime.
void KVSoundVoice::withOutput(std::function<void(KVPulseOutput *)> then)
{
    KVPulseOutput *output = m_server->output(m_device);
    if (output->state() == KVPulseOutput::State::Ready) {
        then(output);
        return;
    }
    const quint64 generation = m_generation;
    // Whichever comes first; the other connection goes with the context object.
    auto *waiting = new QObject(this);
    connect(output, &KVPulseOutput::opened, waiting, [this, waiting, generation, output, then] {
        waiting->deleteLater();
        if (generation == m_generation)
            then(output);
    });
    connect(output, &KVPulseOutput::lost, waiting, [this, waiting, generation](const QString &why) {
        waiting->deleteLater();
        if (generation == m_generation)
            fail(ResourceError, why);
    });
    // The context object belongs to this voice and would otherwise outlive the output it waits
    // for.
    connect(output, &QObject::destroyed, waiting, &QObject::deleteLater);
}

void KVSoundVoice::play(qint64 startMs)
{
    stopVoice();
    // Set after stopVoice(), which clears it. While it is set, pause and resume only change the
    // flag that start() applies.
    m_loading = true;
    if (!m_url.isLocalFile()) {
        fail(ResourceError, QStringLiteral("not a local file"));
        return;
    }
    tellStatus(Loading);
    withOutput([this, startMs](KVPulseOutput *output) { decode(output, startMs); });
}

// Takes the clip from the cache when the same key is there; otherwise the worker opens the file
// and hands back a whole clip, a stream or an error.
void KVSoundVoice::decode(KVPulseOutput *output, qint64 startMs)
{
    const QString path = m_url.toLocalFile();
    const KVAudioDecoder::Format format = output->format();
    const KVClipCache::Key key = KVClipCache::keyOf(path, format);
    if (key.path.isEmpty()) {
        fail(ResourceError, QStringLiteral("no such file, or it cannot be read"));
        return;
    }
    // For example, 1500 ms at a rate of 48000 is frame 72000.
    const qint64 startFrame = startMs * format.rate / 1000;
    if (std::shared_ptr<KVSoundClip> clip = m_server->cache()->find(key)) {
        start(output, std::make_shared<KVMixerVoice>(clip, startFrame, m_loops));
        return;
    }
    const quint64 generation = m_generation;
    QPointer<KVPulseOutput> target = output;
    QPointer<KVSoundVoice> self = this;
    KVSoundServer *server = m_server;
    m_server->worker()->open(path, format, m_loops, [=](const KVDecodeWorker::Opened &opened) {
        // The clip is cached even if this play was dropped or the voice is gone, so the decoding
        // is not wasted. That is why the server pointer is captured on its own.
        if (opened.clip)
            server->cache()->insert(key, opened.clip);
        // The voice is checked first; its generation may only be read while it exists.
        if (!self || generation != m_generation)
            return;
        if (!target) {
            fail(ResourceError, QStringLiteral("the output went away"));
            return;
        }
        // A clip's voice gets the loops as they are now, while a stream was given its passes in
        // open().
        if (opened.clip)
            start(target, std::make_shared<KVMixerVoice>(opened.clip, startFrame, m_loops));
        else if (opened.stream)
            start(target, std::make_shared<KVMixerVoice>(opened.stream));
        else
            fail(FormatError, opened.error);
    });
}

// The settings are applied before the output receives the voice, so that its first frames are
// already mixed with them. A paused voice joins the mix too, but asks for no word of playing until
// it is resumed.
void KVSoundVoice::start(KVPulseOutput *output, std::shared_ptr<KVMixerVoice> voice)
{
    m_loading = false;
    m_output = output;
    m_voice = voice;
    voice->setVolume(m_volume);
    voice->setRate(m_rate);
    voice->setPaused(m_paused);
    tellStatus(Loaded);
    if (!m_paused) {
        m_awaitingPlaying = true;
        m_renderedAtAsk = 0;
        voice->askToBeToldOfPlaying();
    }
    output->play(std::move(voice));
    m_reporter.start();
}

void KVSoundVoice::outputChanged()
{
    if (!m_voice)
        return;
    const KVMixerVoice::End end = m_voice->end();
    if (end == KVMixerVoice::End::None) {
        // Playing is told once frames were rendered after the request: a sound resumed at 5000
        // rendered frames has to pass 5000. Being in the mix is not enough.
        if (m_awaitingPlaying && m_voice->renderedFrames() > m_renderedAtAsk) {
            m_awaitingPlaying = false;
            tellState(Playing);
            // A resume after a pause finds the status still at Buffered, so it is not told twice.
            if (m_status != Buffered)
                tellStatus(Buffered);
        }
        return;
    }
    const QString path = m_url.toLocalFile();
    // Dropped before anything is told, so the final reports carry position 0 and a further change
    // returns at the top. The reason for the end was copied beforehand.
    m_voice.reset();
    m_reporter.stop();
    m_awaitingPlaying = false;
    switch (end) {
    case KVMixerVoice::End::Played:
        tellStatus(EndOfMedia);
        tellState(Stopped);
        break;
    case KVMixerVoice::End::Failed:
        fail(FormatError, QStringLiteral("it holds no sound that can be decoded"));
        break;
    // Only the state changes here; the status keeps its last value, unlike in the cases above.
    case KVMixerVoice::End::OutputLost:
        qWarning().noquote() << "The sound of" << path << "stops:"
                             << (m_output ? m_output->errorString() : QStringLiteral("its output went away"));
        tellState(Stopped);
        break;
    case KVMixerVoice::End::Stopped:
    case KVMixerVoice::End::None:
        break;
    }
}

// Moves what sounds to another device. An idle player only has the output opened and named in a
// report, and a loading one starts over on the new device.
void KVSoundVoice::moveTo(const QByteArray &device)
{
    m_device = device;
    if (!m_voice && !m_loading) {
        // The next play goes there.
        m_output = m_server->output(device);
        report();
        return;
    }
    if (m_loading) {
        // The play under way opens the new device instead.
        play(0);
        return;
    }
    KVPulseOutput *target = m_server->output(device);
    if (target == m_output)
        return;
    // Kept in milliseconds because the new output may run at another rate.
    const qint64 at = positionMs();
    const std::shared_ptr<KVMixerVoice> old = m_voice;
    // Raised so that an earlier move still waiting for its output is dropped. The old voice goes
    // on sounding until the new output is ready.
    const quint64 generation = ++m_generation;
    withOutput([this, old, at, generation](KVPulseOutput *output) {
        // The voice is compared as well, since a sound that ends by itself while waiting clears it
        // without raising the generation.
        if (generation != m_generation || m_voice != old)
            return;
        std::shared_ptr<KVSoundClip> clip = old->clip();
        if (clip && clip->format() == output->format()) {
            // The same clip at the same frame on the new output.
            auto moved = std::make_shared<KVMixerVoice>(clip, old->position(), m_loops);
            old->stop();
            start(output, moved);
            return;
        }
        // Another format: decoded anew for it, from where it was.
        old->stop();
        m_voice.reset();
        m_loading = true;
        // At 44100 the sound at 2000 ms goes on from frame 88200, whatever its frame was on the
        // old output.
        decode(output, at);
    });
}

void KVSoundVoice::handle(const QJsonObject &message)
{
    const QString op = message.value(QStringLiteral("op")).toString();
    const qint64 seq = message.value(QStringLiteral("seq")).toInteger();
    if (op == QLatin1String("play")) {
        // Stored before anything is told, here and in the commands below, so that the state reply
        // carries this command's number.
        m_seq = seq;
        m_volume = volumeOf(message);
        m_loops = message.value(QStringLiteral("loops")).toInt(1);
        m_rate = message.value(QStringLiteral("rate")).toDouble(1.0);
        m_device = message.value(QStringLiteral("device")).toString().toUtf8();
        m_url = QUrl(message.value(QStringLiteral("url")).toString());
        // Cleared before play(), as start() passes the flag on to the new voice and a pause of the
        // previous sound would hold this one back.
        m_paused = false;
        play(0);
    } else if (op == QLatin1String("stop")) {
        m_seq = seq;
        m_paused = false;
        stopVoice();
        tellState(Stopped);
        report();
    } else if (op == QLatin1String("pause")) {
        m_seq = seq;
        // With nothing playing or loading there is nothing to pause, and the starter is told
        // Stopped instead.
        if (!m_voice && !m_loading) {
            tellState(Stopped);
            return;
        }
        m_paused = true;
        m_awaitingPlaying = false;
        if (m_voice)
            m_voice->setPaused(true);
        m_reporter.stop();
        tellState(Paused);
        report();
    } else if (op == QLatin1String("resume")) {
        m_seq = seq;
        if (!m_voice && !m_loading) {
            tellState(Stopped);
            return;
        }
        m_paused = false;
        // A sound still loading needs only the cleared flag: start() then asks for word of playing
        // itself.
        if (m_voice && m_output) {
            m_awaitingPlaying = true;
            // Taken before the voice is released, so frames rendered before the pause don't count
            // as playing.
            m_renderedAtAsk = m_voice->renderedFrames();
            m_voice->askToBeToldOfPlaying();
            m_voice->setPaused(false);
            // No voice is handed over, because start() has already given this one to the output.
            m_output->play(nullptr);
            m_reporter.start();
        }
    } else if (op == QLatin1String("seek") || op == QLatin1String("move")) {
        if (!m_voice || !m_output)
            return;
        const qint64 ms = message.value(QStringLiteral("ms")).toInteger();
        // A seek is absolute and a move relative to the position: at 3000 ms a move by -5000 gives
        // -2000, which is held at 0 below.
        const qint64 target = op == QLatin1String("seek") ? ms : positionMs() + ms;
        m_voice->seek(qMax<qint64>(0, target) * m_output->format().rate / 1000);
        report();
    } else if (op == QLatin1String("volume")) {
        m_volume = volumeOf(message);
        if (m_voice)
            m_voice->setVolume(m_volume);
        report();
    } else if (op == QLatin1String("loops")) {
        m_loops = message.value(QStringLiteral("loops")).toInt(1);
        if (m_voice)
            m_voice->setPasses(m_loops);
    } else if (op == QLatin1String("rate")) {
        m_rate = message.value(QStringLiteral("rate")).toDouble(1.0);
        if (m_voice)
            m_voice->setRate(m_rate);
    } else if (op == QLatin1String("device")) {
        moveTo(message.value(QStringLiteral("device")).toString().toUtf8());
    }
}
