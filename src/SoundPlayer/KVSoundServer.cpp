/*
 * Takes commands as one JSON object per line on standard input and answers the same way on
 * standard output. A detached thread cuts the input into lines and queues them to the server's
 * thread, where handleLine answers counts, starts probes, drops voices, or passes the message to
 * the voice with that id. Voices are made at the first use of their id, outputs at the first use
 * of their device. The reader, the decode worker and the probe pool hand their work over by queued
 * calls.
 */
#include "KVSoundServer.h"

#include "KVClipCache.h"
#include "KVDecodeWorker.h"
#include "KVPulseContext.h"
#include "KVPulseOutput.h"
#include "KVSoundVoice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <thread>

#include <unistd.h>

namespace {

void writeAll(int fd, const QByteArray &bytes)
{
    // A pipe may take part of the bytes: of 100, if 60 are written, data moves on by 60 and the
    // loop sends the other 40.
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // The starter is gone.
            _exit(0);
        }
        data += written;
        left -= written;
    }
}

// A number of /proc/self/status ("Threads", "VmRSS").
qint64 statusValue(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match. "VmRSS:   5120 kB" simplifies to "5120 kB",
    // whose first word gives 5120, in kB.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

KVSoundServer::KVSoundServer(QObject *parent)
    : QObject(parent)
    , m_context(std::make_unique<KVPulseContext>())
    , m_cache(std::make_unique<KVClipCache>())
{
    m_worker = std::make_unique<KVDecodeWorker>([this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    });
    // With one thread, probes run one after another, so a slow file delays the later ones.
    m_probes.setMaxThreadCount(1);
    m_probes.setExpiryTimeout(5000);
}

KVSoundServer::~KVSoundServer()
{
    // Deleted here, not left to QObject's child cleanup, which runs after the members are gone:
    // the outputs were given m_context. Voices go first, as they refer to outputs.
    qDeleteAll(m_voices);
    m_voices.clear();
    qDeleteAll(m_outputs);
    m_outputs.clear();
    qDeleteAll(m_retired);
    m_retired.clear();
    m_probes.waitForDone(2000);
}

void KVSoundServer::start()
{
    std::thread([this] {
        QByteArray pending;
        char buffer[16384];
        bool skipping = false;
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            // The starter closed our input or is gone: nothing may wait.
            if (got <= 0)
                _exit(0);
            pending.append(buffer, got);
            // One read may hold several lines or part of one: after a full line and a half, the
            // first is posted and the half stays in pending.
            for (;;) {
                const qsizetype end = pending.indexOf('\n');
                if (end < 0)
                    break;
                QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (skipping) {
                    skipping = false;
                    continue;
                }
                QMetaObject::invokeMethod(this, [this, line] { handleLine(line); }, Qt::QueuedConnection);
            }
            // An overlong line is thrown away piece by piece; skipping lasts until its newline, so
            // its tail isn't taken for a command.
            if (pending.size() > kMaxLine) {
                pending.clear();
                skipping = true;
            }
        }
    }).detach();
    output(QByteArray());
}

KVPulseOutput *KVSoundServer::output(const QByteArray &device)
{
    // The sweep comes before a failed output is retired below, so that one lives at least until a
    // later call.
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->isLookingUp()) {
            ++it;
        } else {
            (*it)->deleteLater();
            it = m_retired.erase(it);
        }
    }
    KVPulseOutput *&found = m_outputs[device];
    if (found && found->state() == KVPulseOutput::State::Failed) {
        m_retired.append(found);
        found = nullptr;
    }
    if (!found) {
        found = new KVPulseOutput(m_context.get(), device, this);
        KVPulseOutput *created = found;
        // Connected before open, so a signal sent during opening is not missed.
        connect(created, &KVPulseOutput::voicesChanged, this, [this, created] { outputChanged(created); });
        connect(created, &KVPulseOutput::lost, this, [this, created] { outputChanged(created); });
        created->open();
    }
    return found;
}

void KVSoundServer::outputChanged(KVPulseOutput *output)
{
    for (KVSoundVoice *voice : std::as_const(m_voices)) {
        if (voice->output() == output)
            voice->outputChanged();
    }
    // Clips that ended may have left the cache past its budget.
    m_cache->trim();
}

KVSoundVoice *KVSoundServer::voice(qint64 id)
{
    KVSoundVoice *&found = m_voices[id];
    if (!found)
        found = new KVSoundVoice(id, this, [this](const QJsonObject &message) { send(message); }, this);
    return found;
}

void KVSoundServer::send(const QJsonObject &message)
{
    writeAll(STDOUT_FILENO, QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

// Outputs that aren't ready are left out with their underruns, so the totals can fall between two
// counts.
QJsonObject KVSoundServer::counts() const
{
    int voices = 0;
    int outputs = 0;
    qint64 underruns = 0;
    for (const KVPulseOutput *output : m_outputs) {
        if (!output || output->state() != KVPulseOutput::State::Ready)
            continue;
        ++outputs;
        voices += output->voiceCount();
        underruns += output->underruns();
    }
    return {{"op", "count"},
            {"threads", statusValue("Threads")},
            {"voices", voices},
            {"outputs", outputs},
            {"underruns", underruns},
            {"rss", statusValue("VmRSS")}};
}

void KVSoundServer::probe(qint64 id, const QString &url)
{
    QPointer<KVSoundServer> self = this;
    m_probes.start([self, id, url] {
        const std::optional<bool> video = KVAudioDecoder::hasPictureTrack(url, kProbeMs);
        // No answer from the decoder is reported as no picture track.
        const bool known = video.value_or(false);
        if (self)
            QMetaObject::invokeMethod(
                self, [self, id, known] { self->send({{"op", "probed"}, {"id", id}, {"video", known}}); },
                Qt::QueuedConnection);
    });
}

void KVSoundServer::handleLine(const QByteArray &line)
{
    // A long line whose newline came in the same read passes the reader's check, so it is caught
    // here.
    if (line.size() > kMaxLine)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject message = document.object();
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("count")) {
        QJsonObject answer = counts();
        // Echoed so the asker can match the answer; if absent, the undefined value adds no key.
        answer.insert(QStringLiteral("ask"), message.value(QStringLiteral("ask")));
        send(answer);
        return;
    }
    // A missing, non-numeric or fractional id becomes -1, and the message is ignored without an
    // answer.
    const qint64 id = message.value(QStringLiteral("id")).toInteger(-1);
    if (id < 0)
        return;
    if (op == QLatin1String("drop")) {
        // Taken out of the map before it is deleted; an unknown id yields null, and nothing
        // happens.
        delete m_voices.take(id);
        return;
    }
    if (op == QLatin1String("probe")) {
        probe(id, message.value(QStringLiteral("url")).toString());
        return;
    }
    voice(id)->handle(message);
}
