#include "KVSoundVoice.h"

#include "KVSoundServer.h"

#include <QDebug>
#include <QJsonValue>
#include <QMediaDevices>
#include <QMediaPlayer>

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

float volumeOf(const QJsonObject &message)
{
    return float(qBound(0.0, message.value(QStringLiteral("volume")).toDouble(1.0), 1.0));
}

} // namespace

KVSoundVoice::KVSoundVoice(qint64 id, std::function<void(QJsonObject)> send, QObject *parent)
    : QObject(parent)
    , id(id)
    , send(std::move(send))
{
    watcher.setInterval(kWatchMs);
    connect(&watcher, &QTimer::timeout, this, &KVSoundVoice::watch);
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
    engine = KVSoundEngine::start(audible);
    const quint64 current = generation;
    connect(engine, &KVSoundEngine::playBegun, this, [this, current](quint64 seq) {
        if (current == generation && seq == playSeq) {
            begun = true;
            progressed();
        }
    });
    connect(engine, &KVSoundEngine::commandDone, this, [this, current](quint64 seq) {
        if (current == generation && seq == playSeq) {
            started = true;
            progressed();
        }
    });
    connect(engine, &KVSoundEngine::stateReported, this, [this, current](quint64 seq, int state) {
        if (current != generation)
            return;
        if (seq == playSeq) {
            if (state == int(QMediaPlayer::PlayingState))
                sounding = true;
            else if (state == int(QMediaPlayer::StoppedState))
                endPlay();
        }
        // A pass after the first plays on: the starter knows already.
        tell({{"op", "state"}, {"seq", qint64(seq)}, {"state", state}});
    });
    connect(engine, &KVSoundEngine::ended, this, [this, current](quint64 seq) {
        if (current == generation)
            passEnded(seq);
    });
    connect(engine, &KVSoundEngine::statusReported, this, [this, current](int newStatus) {
        if (current == generation)
            tell({{"op", "status"}, {"status", newStatus}});
    });
    connect(engine, &KVSoundEngine::errorReported, this, [this, current](int error, const QString &text) {
        if (current == generation)
            tell({{"op", "error"}, {"error", error}, {"text", text}});
    });
    connect(engine, &KVSoundEngine::reported, this, [this, current](const KVSoundEngine::Report &report) {
        if (current != generation)
            return;
        if (playSeq != 0 && started && report.position != lastPosition) {
            lastPosition = report.position;
            progressed();
        }
        QJsonObject message{{"op", "report"},
                            {"source", report.source.toString()},
                            {"position", report.position},
                            {"status", report.status},
                            {"loops", loops},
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
    toldAny = false;
    const float engineVolume = volume;
    const double engineRate = rate;
    const QByteArray engineDevice = device;
    post([=](KVSoundEngine *e) { e->configure(engineVolume, engineRate, outputOf(engineDevice)); });
}

void KVSoundVoice::post(std::function<void(KVSoundEngine *)> work)
{
    if (engine)
        engine->post(std::move(work));
}

void KVSoundVoice::probe(const QUrl &source)
{
    endPlay();
    retireEngine();
    newEngine(false);
    post([source](KVSoundEngine *e) { e->probe(source); });
}

void KVSoundVoice::startPass()
{
    const QPointer<KVSoundEngine> old = engine;
    engine = nullptr;
    ++generation;
    newEngine(true);
    const quint64 current = generation;
    begun = false;
    started = false;
    sounding = false;
    lastPosition = -1;
    const quint64 seq = playSeq;
    const QUrl url = playUrl;
    auto play = [this, seq, url] {
        awaitingSilence = false;
        lastProgressAt = KVSoundEngine::nowMs();
        post([seq, url](KVSoundEngine *e) { e->play(seq, url); });
    };
    watcher.start();
    if (!old) {
        play();
        return;
    }
    // Never two sounds of one press: the new engine waits for the old one.
    connect(old, &KVSoundEngine::silenced, this, [this, current, play] {
        if (current == generation && awaitingSilence)
            play();
    });
    awaitingSilence = true;
    silenceAskedAt = KVSoundEngine::nowMs();
    if (old->retire())
        play();
}

void KVSoundVoice::progressed()
{
    lastProgressAt = KVSoundEngine::nowMs();
}

void KVSoundVoice::watch()
{
    if (playSeq == 0) {
        watcher.stop();
        return;
    }
    const qint64 now = KVSoundEngine::nowMs();
    if (awaitingSilence) {
        if (now - silenceAskedAt > kSilenceMs)
            KVSoundServer::endForHang("A retired sound has not fallen silent after "
                                      + QByteArray::number(kSilenceMs) + " ms.");
        return;
    }
    // Until its engine has begun, the play waits for its turn, which the
    // program watches.
    if (begun && !paused && now - lastProgressAt > kStallMs)
        stalled();
}

void KVSoundVoice::stalled()
{
    const QByteArray ms = QByteArray::number(kStallMs) + " ms";
    const QByteArray what = !started   ? "A sound has not started after " + ms
                            : sounding ? "A sound has stopped moving for " + ms
                                       : "A sound has not moved " + ms + " after it started";
    if (!retried) {
        qWarning().noquote() << what + "; trying it on a new engine";
        retried = true;
        startPass();
        return;
    }
    qWarning().noquote() << what + " on a new engine too; the media backend does not play it, so it stops";
    const quint64 seq = playSeq;
    endPlay();
    retireEngine();
    tell({{"op", "state"}, {"seq", qint64(seq)}, {"state", int(QMediaPlayer::StoppedState)}});
}

void KVSoundVoice::passEnded(quint64 seq)
{
    if (seq == playSeq && playSeq != 0 && passesLeft != 0) {
        if (passesLeft > 0)
            --passesLeft;
        retried = false;
        startPass();
        return;
    }
    endPlay();
    tell({{"op", "state"}, {"seq", qint64(seq)}, {"state", int(QMediaPlayer::StoppedState)}});
}

void KVSoundVoice::endPlay()
{
    playSeq = 0;
    awaitingSilence = false;
    watcher.stop();
}

void KVSoundVoice::handle(const QJsonObject &message)
{
    const QString op = message.value(QStringLiteral("op")).toString();
    const quint64 seq = quint64(message.value(QStringLiteral("seq")).toInteger());
    if (op == QLatin1String("play")) {
        volume = volumeOf(message);
        loops = message.value(QStringLiteral("loops")).toInt(1);
        rate = message.value(QStringLiteral("rate")).toDouble(1.0);
        device = deviceId(message);
        const QUrl url(message.value(QStringLiteral("url")).toString());
        if (!url.isLocalFile())
            return;
        playSeq = seq;
        playUrl = url;
        passesLeft = loops < 0 ? -1 : qMax(loops, 1) - 1;
        retried = false;
        paused = false;
        startPass();
    } else if (op == QLatin1String("stop") || op == QLatin1String("pause") || op == QLatin1String("resume")) {
        if (!engine)
            return;
        if (op == QLatin1String("stop")) {
            endPlay();
            post([seq](KVSoundEngine *e) { e->stop(seq); });
        } else if (op == QLatin1String("pause")) {
            paused = true;
            post([seq](KVSoundEngine *e) { e->pause(seq); });
        } else {
            paused = false;
            progressed();
            post([seq](KVSoundEngine *e) { e->resume(seq); });
        }
    } else if (op == QLatin1String("seek")) {
        const qint64 ms = message.value(QStringLiteral("ms")).toInteger();
        post([ms](KVSoundEngine *e) { e->setPosition(ms); });
    } else if (op == QLatin1String("move")) {
        const qint64 ms = message.value(QStringLiteral("ms")).toInteger();
        post([ms](KVSoundEngine *e) { e->movePosition(ms); });
    } else if (op == QLatin1String("volume")) {
        volume = volumeOf(message);
        const float v = volume;
        post([v](KVSoundEngine *e) { e->setVolume(v); });
    } else if (op == QLatin1String("loops")) {
        loops = message.value(QStringLiteral("loops")).toInt(1);
        if (playSeq != 0)
            passesLeft = loops < 0 ? -1 : qMax(loops, 1) - 1;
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
