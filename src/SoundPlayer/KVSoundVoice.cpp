#include "KVSoundVoice.h"

#include <QJsonValue>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>

namespace {

// The output with this id; the default one for an empty or unknown id.
QAudioDevice outputOf(const QByteArray &id)
{
    if (!id.isEmpty()) {
        for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
            if (device.id() == id)
                return device;
        }
    }
    return QAudioDevice();
}

QByteArray deviceId(const QJsonObject &message)
{
    return message.value(QStringLiteral("device")).toString().toUtf8();
}

} // namespace

KVSoundVoice::KVSoundVoice(qint64 id, std::function<void(QJsonObject)> send, QObject *parent)
    : QObject(parent)
    , id(id)
    , send(std::move(send))
{
}

KVSoundVoice::~KVSoundVoice()
{
    retireEngine();
}

void KVSoundVoice::tell(QJsonObject message)
{
    message.insert(QStringLiteral("id"), id);
    send(message);
}

void KVSoundVoice::retireEngine()
{
    ++generation;
    if (engine)
        engine->retire();
    engine = nullptr;
}

void KVSoundVoice::newEngine(bool audible)
{
    retireEngine();
    engine = KVSoundEngine::start(audible);
    const quint64 current = generation;
    connect(engine, &KVSoundEngine::commandDone, this, [this, current](quint64 seq) {
        if (current == generation)
            doneCommand = seq;
    });
    connect(engine, &KVSoundEngine::stateReported, this, [this, current](quint64 seq, int state) {
        if (current != generation)
            return;
        answeredCommand = seq;
        tell({{"op", "state"}, {"seq", qint64(seq)}, {"state", state}});
    });
    connect(engine, &KVSoundEngine::statusReported, this, [this, current](int newStatus) {
        if (current != generation)
            return;
        status = newStatus;
        tell({{"op", "status"}, {"status", newStatus}});
    });
    connect(engine, &KVSoundEngine::errorReported, this, [this, current](int error, const QString &text) {
        if (current == generation)
            tell({{"op", "error"}, {"error", error}, {"text", text}});
    });
    connect(engine, &KVSoundEngine::reported, this, [this, current](const KVSoundEngine::Report &report) {
        if (current != generation)
            return;
        status = report.status;
        QJsonObject message{{"op", "report"},
                            {"source", report.source.toString()},
                            {"position", report.position},
                            {"status", report.status},
                            {"loops", report.loops},
                            {"outputs", report.outputs}};
        const QByteArray reportDevice = report.device.id();
        if (!toldAny || reportDevice != toldDevice) {
            message.insert(QStringLiteral("device"), QString::fromUtf8(reportDevice));
            toldDevice = reportDevice;
            toldAny = true;
        }
        tell(message);
    });
    connect(engine, &KVSoundEngine::probed, this, [this, current](bool hasVideo) {
        if (current == generation)
            tell({{"op", "probed"}, {"video", hasVideo}});
    });
    doneCommand = sentCommand;
    status = 0;
    toldAny = false;
    const float engineVolume = volume;
    const int engineLoops = loops;
    const double engineRate = rate;
    const QByteArray engineDevice = device;
    post([=](KVSoundEngine *e) { e->configure(engineVolume, engineLoops, engineRate, outputOf(engineDevice)); });
}

void KVSoundVoice::post(std::function<void(KVSoundEngine *)> work)
{
    if (engine)
        engine->post(std::move(work));
}

void KVSoundVoice::probe(const QUrl &source)
{
    newEngine(false);
    post([source](KVSoundEngine *e) { e->probe(source); });
}

void KVSoundVoice::playOnEngine(quint64 seq, const QUrl &url)
{
    sentCommand = seq;
    post([seq, url](KVSoundEngine *e) { e->play(seq, url); });
}

void KVSoundVoice::retryIfStuck(quint64 seq, const QUrl &url, quint64 engineGeneration)
{
    // Only the latest command, on the engine it went to, and only once.
    if (engineGeneration != generation || sentCommand != seq || answeredCommand == seq)
        return;
    qWarning().noquote() << "A sound has not started after" << kStuckPlayMs << "ms; trying it on a new engine";
    newEngine(true);
    playOnEngine(seq, url);
}

void KVSoundVoice::handle(const QJsonObject &message)
{
    const QString op = message.value(QStringLiteral("op")).toString();
    const quint64 seq = quint64(message.value(QStringLiteral("seq")).toInteger());
    if (op == QLatin1String("play")) {
        volume = float(qBound(0.0, message.value(QStringLiteral("volume")).toDouble(1.0), 1.0));
        loops = message.value(QStringLiteral("loops")).toInt(1);
        rate = message.value(QStringLiteral("rate")).toDouble(1.0);
        device = deviceId(message);
        const QUrl url(message.value(QStringLiteral("url")).toString());
        if (!url.isLocalFile())
            return;
        // An engine still busy with a command or its file, or hung there, is
        // not pointed at another file.
        // An engine kept has had every setting since its first play.
        if (!engine || doneCommand != sentCommand || status == int(QMediaPlayer::LoadingMedia))
            newEngine(true);
        playOnEngine(seq, url);
        const quint64 current = generation;
        QTimer::singleShot(kStuckPlayMs, this, [this, seq, url, current] { retryIfStuck(seq, url, current); });
    } else if (op == QLatin1String("stop") || op == QLatin1String("pause") || op == QLatin1String("resume")) {
        if (!engine)
            return;
        sentCommand = seq;
        if (op == QLatin1String("stop"))
            post([seq](KVSoundEngine *e) { e->stop(seq); });
        else if (op == QLatin1String("pause"))
            post([seq](KVSoundEngine *e) { e->pause(seq); });
        else
            post([seq](KVSoundEngine *e) { e->resume(seq); });
    } else if (op == QLatin1String("seek")) {
        const qint64 ms = message.value(QStringLiteral("ms")).toInteger();
        post([ms](KVSoundEngine *e) { e->setPosition(ms); });
    } else if (op == QLatin1String("move")) {
        const qint64 ms = message.value(QStringLiteral("ms")).toInteger();
        post([ms](KVSoundEngine *e) { e->movePosition(ms); });
    } else if (op == QLatin1String("volume")) {
        volume = float(qBound(0.0, message.value(QStringLiteral("volume")).toDouble(1.0), 1.0));
        const float v = volume;
        post([v](KVSoundEngine *e) { e->setVolume(v); });
    } else if (op == QLatin1String("loops")) {
        loops = message.value(QStringLiteral("loops")).toInt(1);
        const int l = loops;
        post([l](KVSoundEngine *e) { e->setLoops(l); });
    } else if (op == QLatin1String("rate")) {
        rate = message.value(QStringLiteral("rate")).toDouble(1.0);
        const double r = rate;
        post([r](KVSoundEngine *e) { e->setPlaybackRate(r); });
    } else if (op == QLatin1String("device")) {
        device = deviceId(message);
        const QByteArray d = device;
        post([d](KVSoundEngine *e) { e->setDevice(outputOf(d)); });
    }
}
