#include "KVSoundEngine.h"

#include "KVBackendTurn.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QMutex>
#include <QThread>
#include <QVideoSink>

#include <optional>

namespace {

// Engines alive. An engine leaves the list as it is deleted. Never
// destroyed: an engine hung in the backend may outlive everything else.
QMutex &enginesMutex()
{
    static QMutex *mutex = new QMutex;
    return *mutex;
}
QList<KVSoundEngine *> &engines()
{
    static QList<KVSoundEngine *> *list = new QList<KVSoundEngine *>;
    return *list;
}

// For tests: "play" holds every play inside the backend call for good, as
// the backend's own hang does; "first" only the program's first play,
// "twice" its first two; "slow" holds the first play for kSlowPlayMs and
// then lets it go on; "turn" holds every play while it holds the turn.
enum class Hang { None, Play, First, Twice, Slow, Turn };
Hang testHang()
{
    static const Hang hang = [] {
        const QByteArray value = qgetenv("KEYVANE_SOUND_TEST_HANG");
        if (value == "play")
            return Hang::Play;
        if (value == "first")
            return Hang::First;
        if (value == "twice")
            return Hang::Twice;
        if (value == "slow")
            return Hang::Slow;
        if (value == "turn")
            return Hang::Turn;
        return Hang::None;
    }();
    return hang;
}

const unsigned long kSlowPlayMs = 4000;

// Holds the play as the test asked, for good or for a while.
void holdPlay()
{
    static QAtomicInt plays;
    const int before = plays.fetchAndAddRelaxed(1);
    switch (testHang()) {
    case Hang::None:
        return;
    case Hang::Slow:
        if (before == 0)
            QThread::msleep(kSlowPlayMs);
        return;
    case Hang::First:
        if (before > 0)
            return;
        break;
    case Hang::Twice:
        if (before > 1)
            return;
        break;
    case Hang::Play:
    case Hang::Turn:
        break;
    }
    for (;;)
        QThread::sleep(3600);
}

} // namespace

qint64 KVSoundEngine::nowMs()
{
    static const QElapsedTimer *clock = [] {
        auto *started = new QElapsedTimer;
        started->start();
        return started;
    }();
    return clock->elapsed();
}

KVSoundEngine *KVSoundEngine::start(bool audible)
{
    static const bool registered = [] {
        qRegisterMetaType<KVSoundEngine::Report>();
        return true;
    }();
    Q_UNUSED(registered);

    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("sound"));
    auto *engine = new KVSoundEngine(audible);
    engine->moveToThread(thread);
    {
        QMutexLocker locker(&enginesMutex());
        engines().append(engine);
    }
    // The thread ends once its engine is released; it is deleted where it was made.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return engine;
}

int KVSoundEngine::liveCount()
{
    QMutexLocker locker(&enginesMutex());
    return int(engines().size());
}

int KVSoundEngine::hungCount(qint64 ms)
{
    const qint64 now = nowMs();
    QMutexLocker locker(&enginesMutex());
    int hung = 0;
    for (const KVSoundEngine *engine : std::as_const(engines())) {
        const qint64 since = engine->busySince.loadRelaxed();
        if (since >= 0 && now - since > ms)
            ++hung;
    }
    return hung;
}

KVSoundEngine::KVSoundEngine(bool audible)
    : audible(audible)
{
}

KVSoundEngine::~KVSoundEngine()
{
    QMutexLocker locker(&enginesMutex());
    engines().removeOne(this);
}

void KVSoundEngine::post(std::function<void(KVSoundEngine *)> work)
{
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
            if (released)
                return;
            {
                // Nothing a retired engine was still asked to do matters.
                QMutexLocker locker(&soundMutex);
                if (retiring)
                    return;
            }
            busySince.storeRelaxed(nowMs());
            work(this);
            busySince.storeRelaxed(-1);
        },
        Qt::QueuedConnection);
}

bool KVSoundEngine::retire()
{
    bool silent = false;
    {
        QMutexLocker locker(&soundMutex);
        retiring = true;
        silent = !soundStarted;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (released)
                return;
            if (output && soundStarted) {
                const KVBackendTurn turn;
                output->setMuted(true);
            }
            emit silenced();
            whenLoaded([this] { release(); });
        },
        Qt::QueuedConnection);
    return silent;
}

bool KVSoundEngine::startsSound()
{
    QMutexLocker locker(&soundMutex);
    if (retiring)
        return false;
    soundStarted = true;
    return true;
}

void KVSoundEngine::soundEnded()
{
    QMutexLocker locker(&soundMutex);
    soundStarted = false;
}

void KVSoundEngine::release()
{
    if (released)
        return;
    released = true;
    waiting.clear();
    const KVBackendTurn turn;
    if (player) {
        player->stop();
        // The player first: it lets go of its outputs.
        delete player;
        player = nullptr;
    }
    // Here, in turn, rather than as the engine goes.
    delete output;
    output = nullptr;
    delete video;
    video = nullptr;
    deleteLater();
    thread()->quit();
}

void KVSoundEngine::ensurePlayer()
{
    if (player)
        return;
    const KVBackendTurn turn;
    player = new QMediaPlayer(this);
    video = new QVideoSink(this);
    player->setVideoSink(video);
    if (audible) {
        output = device.isNull() ? new QAudioOutput(this) : new QAudioOutput(device, this);
        output->setVolume(volume);
        player->setAudioOutput(output);
    }
    if (rate != 1.0)
        player->setPlaybackRate(rate);

    connect(player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (inCommand)
            return;
        // Playing counts once the file's position moves.
        if (state == QMediaPlayer::PlayingState && awaitingPlay)
            return;
        awaitingPlay = false;
        if (state == QMediaPlayer::StoppedState) {
            // The player tells its end of media only after its stop.
            QMetaObject::invokeMethod(this, &KVSoundEngine::stoppedByItself, Qt::QueuedConnection);
            return;
        }
        emit stateReported(done, int(state));
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        emit statusReported(int(status));
        sendReport();
        if (status == QMediaPlayer::InvalidMedia)
            failPlaying();
        // Not from within the player's own signal: the work may delete it.
        if (status != QMediaPlayer::LoadingMedia && !waiting.isEmpty())
            QMetaObject::invokeMethod(this, &KVSoundEngine::runWaiting, Qt::QueuedConnection);
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        emit errorReported(int(error), text);
        if (error != QMediaPlayer::NoError)
            failPlaying();
    });
    connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        sendReport();
        if (position > 0)
            confirmPlaying();
    });
}

bool KVSoundEngine::loading() const
{
    return player && player->mediaStatus() == QMediaPlayer::LoadingMedia;
}

void KVSoundEngine::whenLoaded(std::function<void()> work)
{
    if (loading() || !waiting.isEmpty())
        waiting.append(std::move(work));
    else
        work();
}

void KVSoundEngine::runWaiting()
{
    busySince.storeRelaxed(nowMs());
    while (!waiting.isEmpty() && !loading() && !released)
        waiting.takeFirst()();
    busySince.storeRelaxed(-1);
}

void KVSoundEngine::command(quint64 seq, std::function<void()> work)
{
    whenLoaded([this, seq, work = std::move(work)] {
        inCommand = true;
        awaitingPlay = false;
        playFailed = false;
        work();
        inCommand = false;
        done = seq;
        emit commandDone(seq);
        // The report first: once the command counts as done, the player's
        // status is known.
        sendReport();
        if (playFailed) {
            failPlaying();
            return;
        }
        const auto state = player ? player->playbackState() : QMediaPlayer::StoppedState;
        if (awaitingPlay && state == QMediaPlayer::PlayingState) {
            if (player->position() > 0)
                confirmPlaying();
            return;
        }
        awaitingPlay = false;
        emit stateReported(seq, int(state));
    });
}

void KVSoundEngine::confirmPlaying()
{
    if (inCommand || !awaitingPlay || !player || player->playbackState() != QMediaPlayer::PlayingState)
        return;
    awaitingPlay = false;
    emit stateReported(done, int(QMediaPlayer::PlayingState));
}

void KVSoundEngine::stoppedByItself()
{
    if (released || !player || player->playbackState() != QMediaPlayer::StoppedState)
        return;
    if (player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        // Played out: nothing of it sounds any more.
        soundEnded();
        emit ended(done);
        return;
    }
    emit stateReported(done, int(QMediaPlayer::StoppedState));
}

void KVSoundEngine::failPlaying()
{
    if (!awaitingPlay)
        return;
    if (inCommand) {
        playFailed = true;
        return;
    }
    awaitingPlay = false;
    playFailed = false;
    // A file the backend cannot play plays nothing; the player may still
    // say it plays.
    if (player && player->playbackState() != QMediaPlayer::StoppedState) {
        inCommand = true;
        player->stop();
        inCommand = false;
    }
    soundEnded();
    emit stateReported(done, int(QMediaPlayer::StoppedState));
}

void KVSoundEngine::sendReport()
{
    Report report;
    if (player) {
        report.source = player->source();
        report.position = player->position();
        report.status = int(player->mediaStatus());
    }
    report.device = output ? output->device() : device;
    report.outputs = int(findChildren<QAudioOutput *>().size());
    emit reported(report);
}

void KVSoundEngine::configure(float newVolume, double newRate, const QAudioDevice &newDevice)
{
    volume = newVolume;
    rate = newRate;
    device = newDevice;
}

void KVSoundEngine::play(quint64 seq, const QUrl &source)
{
    ensurePlayer();
    command(seq, [this, seq, source] {
        emit playBegun(seq);
        // A player with a file closes it, and its output with it: in turn.
        std::optional<KVBackendTurn> turn;
        if (!player->source().isEmpty() || testHang() == Hang::Turn)
            turn.emplace();
        holdPlay();
        player->setSource(source);
        // Retired while it loaded its file: it never sounds.
        if (!startsSound())
            return;
        // Started at once: a player left loaded a while starts its sound
        // that much late.
        awaitingPlay = true;
        player->play();
    });
}

void KVSoundEngine::stop(quint64 seq)
{
    // Silent at once, even while the stop waits for the file.
    const bool silenced = output && loading() && !output->isMuted();
    if (silenced) {
        const KVBackendTurn turn;
        output->setMuted(true);
    }
    command(seq, [this, silenced] {
        if (player)
            player->stop();
        soundEnded();
        if (silenced) {
            const KVBackendTurn turn;
            output->setMuted(false);
        }
    });
}

void KVSoundEngine::pause(quint64 seq)
{
    command(seq, [this] {
        if (player)
            player->pause();
        soundEnded();
    });
}

void KVSoundEngine::resume(quint64 seq)
{
    command(seq, [this] {
        if (player && startsSound())
            player->play();
    });
}

void KVSoundEngine::setPosition(qint64 ms)
{
    whenLoaded([this, ms] {
        if (player)
            player->setPosition(ms);
    });
}

void KVSoundEngine::movePosition(qint64 ms)
{
    whenLoaded([this, ms] {
        if (player)
            player->setPosition(player->position() + ms);
    });
}

void KVSoundEngine::setVolume(float newVolume)
{
    volume = newVolume;
    if (output) {
        const KVBackendTurn turn;
        output->setVolume(volume);
    }
    sendReport();
}

void KVSoundEngine::setPlaybackRate(double newRate)
{
    rate = newRate;
    whenLoaded([this] {
        if (player)
            player->setPlaybackRate(rate);
    });
}

void KVSoundEngine::setDevice(const QAudioDevice &newDevice)
{
    device = newDevice;
    if (!output)
        return;
    whenLoaded([this, newDevice] {
        if (!output || output->device() == newDevice)
            return;
        const KVBackendTurn turn;
        if (player->playbackState() == QMediaPlayer::PlayingState || player->source().isEmpty()) {
            // A playing sound moves to the new output where it is, without a pause.
            output->setDevice(newDevice);
            sendReport();
            return;
        }
        // Paused or stopped: a new output in place of the old one. The
        // backend changes an output's device only once sound flows through
        // it, and would wait for that without end.
        auto *fresh = new QAudioOutput(newDevice, this);
        fresh->setVolume(output->volume());
        fresh->setMuted(output->isMuted());
        QAudioOutput *old = output;
        output = fresh;
        // Detached first: a player handed the new output in place of the
        // old one loses its record of it and would reach for it once gone.
        player->setAudioOutput(nullptr);
        player->setAudioOutput(fresh);
        delete old;
        sendReport();
    });
}

void KVSoundEngine::probe(const QUrl &source)
{
    ensurePlayer();
    probing = true;
    auto decide = [this](bool hasVideo) {
        if (!probing)
            return;
        probing = false;
        emit probed(hasVideo);
    };
    // The tracks are known once the media has loaded; the playing state
    // comes earlier and says nothing yet.
    connect(player, &QMediaPlayer::hasVideoChanged, this, [decide](bool hasVideo) {
        if (hasVideo)
            decide(true);
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, decide](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
            || status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            decide(player->hasVideo());
    });
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this, decide](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState)
            decide(player->hasVideo());
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this, decide] { decide(player->hasVideo()); });
    player->setSource(source);
    player->play();
    if (player->error() != QMediaPlayer::NoError || player->mediaStatus() == QMediaPlayer::InvalidMedia)
        decide(player->hasVideo());
}
