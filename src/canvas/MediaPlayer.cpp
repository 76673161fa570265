/*
 * Turns playback calls into JSON commands for the sound program and turns its answers back into a
 * playback state and signals. Commands go out through send(), answers come in through handle(),
 * and changes of state pass through setState(), which emits a signal when the state differs. State
 * commands carry a rising number, so that an answer to an older command cannot undo a newer one.
 * Settings are kept here as well as sent, so that they can be made before the first play and go
 * along with it. The probe for a picture track stands apart, with an id and an event loop of its
 * own.
 */
#include "canvas/MediaPlayer.h"

#include "canvas/KVSoundHost.h"
#include "KVCommon/src/KVTimer.h"

#include <QDebug>
#include <QEventLoop>
#include <QMediaDevices>

namespace {

const int kProbeTimeout = 1000;

const char *const kSupportedEndings[] = {".mp3", ".wav", ".mp4", ".m4a", ".m4b", ".m4p", ".mov", ".aiff", ".flac"};

void log(const QString &text)
{
    // noquote() keeps QDebug from quoting the text and escaping its non-ASCII characters.
    qCritical().noquote() << text;
}

// A path as a URL: text with a scheme stays as given, anything else is a local file.
QUrl mediaUrl(const QString &path)
{
    const QUrl url(path, QUrl::TolerantMode);
    // A Windows path such as C:/a.mp3 parses with the one-letter scheme "c", so a single letter
    // counts as a drive and not as a scheme.
    if (url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(path);
}

// The output with this id; null when it is not listed.
QAudioDevice outputWithId(const QByteArray &id)
{
    for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
        if (device.id() == id)
            return device;
    }
    return QAudioDevice();
}

} // namespace

MediaPlayer::MediaPlayer(QObject *parent)
    : QObject(parent)
    , id(KVSoundHost::instance()->newId())
{
    KVSoundHost *host = KVSoundHost::instance();
    // The handler captures this, so the destructor has to detach the id before the object is gone.
    host->attach(id, this, [this](const QJsonObject &message) { handle(message); });
    connect(host, &KVSoundHost::programLost, this, &MediaPlayer::lose);
}

MediaPlayer::~MediaPlayer()
{
    KVSoundHost *host = KVSoundHost::instance();
    host->detach(id);
    // A player that never played since the program started has nothing there to drop, and a
    // program that has ended holds nothing either.
    if (played && host->isRunning())
        host->send({{"op", "drop"}, {"id", id}});
}

void MediaPlayer::send(QJsonObject message)
{
    // The message is taken by value, so the id goes into this function's copy and callers need not
    // add it.
    message.insert(QStringLiteral("id"), id);
    KVSoundHost::instance()->send(message);
}

void MediaPlayer::handle(const QJsonObject &message)
{
    // Runs for each message addressed to this player's id. A state answer is checked against the
    // last command number; the other kinds are taken as they come. Values missing from the JSON
    // fall back to 0, to an empty text, or to 1 for the loops.
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("state")) {
        // Reports of commands before the last one sent are out of date.
        if (quint64(message.value(QStringLiteral("seq")).toInteger()) == sentCommand) {
            // With a play sent as 4 and a pause as 5, an answer numbered 4 is skipped, so it
            // cannot flip the paused state back to playing.
            const auto reported = QMediaPlayer::PlaybackState(message.value(QStringLiteral("state")).toInt());
            // Read before starting is cleared below. play() has already put the state to stopped,
            // so setState() would see no change and stay silent about a play that failed; the
            // direct call above it tells the listeners.
            const bool failed = starting && reported == QMediaPlayer::StoppedState;
            starting = false;
            // A play that never started is told as a stop too.
            if (failed && state == QMediaPlayer::StoppedState)
                onPlaybackStateChanged(QMediaPlayer::StoppedState);
            setState(reported);
        }
    } else if (op == QLatin1String("status")) {
        onMediaStatusChanged(QMediaPlayer::MediaStatus(message.value(QStringLiteral("status")).toInt()));
    } else if (op == QLatin1String("error")) {
        onErrorOccurred(QMediaPlayer::Error(message.value(QStringLiteral("error")).toInt()),
                        message.value(QStringLiteral("text")).toString());
    } else if (op == QLatin1String("report")) {
        report.source = QUrl(message.value(QStringLiteral("source")).toString());
        report.position = message.value(QStringLiteral("position")).toInteger();
        report.status = message.value(QStringLiteral("status")).toInt();
        report.loops = message.value(QStringLiteral("loops")).toInt(1);
        report.outputs = message.value(QStringLiteral("outputs")).toInt();
        // Only a change of output carries its id.
        if (message.contains(QStringLiteral("device")))
            report.device = outputWithId(message.value(QStringLiteral("device")).toString().toUtf8());
    }
}

// Does nothing when no file was given to the program. The flags and the report are reset before
// setState(), because a listener called directly by the stop signal may call play() again, and its
// new values must not be wiped afterwards.
void MediaPlayer::lose()
{
    if (!played)
        return;
    played = false;
    starting = false;
    report = Report();
    setState(QMediaPlayer::StoppedState);
}

void MediaPlayer::setState(QMediaPlayer::PlaybackState newState)
{
    // Repeated reports of the same state emit nothing, so pause() and the program's later
    // confirmation of it give one signal.
    if (newState == state)
        return;
    state = newState;
    onPlaybackStateChanged(newState);
}

// Stores the path without sending anything; what plays now goes on until play().
void MediaPlayer::setSource(const QString &source)
{
    m_source = source;
}

QString MediaPlayer::source() const
{
    return m_source;
}

void MediaPlayer::play()
{
    if (m_source.isEmpty()) {
        log(QStringLiteral("请设置多媒体文件！"));
        return;
    }
    // The check is by file ending and ignores case, so "A.MP3" passes. With no match the state and
    // the current sound stay untouched.
    for (const char *ending : kSupportedEndings) {
        if (m_source.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            // Counted up before sending, so that from here on answers to earlier commands are out
            // of date.
            const quint64 seq = ++sentCommand;
            // The program's output takes the device the play names.
            programDevice = audioDevice;
            send({{"op", "play"},
                  {"seq", qint64(seq)},
                  {"url", QUrl::fromLocalFile(m_source).toString()},
                  {"volume", double(volume)},
                  {"loops", loops},
                  {"rate", playbackRate},
                  {"device", QString::fromUtf8(audioDevice.id())}});
            played = true;
            // Stays set until the program answers this command, or until pause(), stop() or the
            // loss of the program ends the wait.
            starting = true;
            // The file starts from its beginning.
            report.position = 0;
            // The new file stops what played before; it plays once the
            // sound program says so.
            setState(QMediaPlayer::StoppedState);
            return;
        }
    }
    log(QStringLiteral("无法播放当前格式的多媒体文件"));
}

void MediaPlayer::play(const QString &source)
{
    // Checked before the assignment, so an empty argument leaves the stored file as it was.
    if (source.isEmpty()) {
        log(QStringLiteral("请设置多媒体文件！"));
        return;
    }
    m_source = source;
    play();
}

void MediaPlayer::replay()
{
    // Sends a complete play command, so the file starts over with the current volume, loops, rate
    // and device, even from a pause.
    play();
}

bool MediaPlayer::hasSource() const
{
    // Tells whether the program was given a file, not whether a path is set: after setSource()
    // alone this is still false. The commands that act on a running sound depend on it.
    return played;
}

void MediaPlayer::resume()
{
    if (!hasSource())
        return;
    // The state is left alone here; it becomes playing when the program answers this number.
    const quint64 seq = ++sentCommand;
    send({{"op", "resume"}, {"seq", qint64(seq)}});
}

void MediaPlayer::pause()
{
    if (!hasSource())
        return;
    const quint64 seq = ++sentCommand;
    // Ends the wait for a start, so a stopped report that follows is not taken for a failed play.
    starting = false;
    send({{"op", "pause"}, {"seq", qint64(seq)}});
    setState(QMediaPlayer::PausedState);
}

void MediaPlayer::stop()
{
    if (!hasSource())
        return;
    const quint64 seq = ++sentCommand;
    starting = false;
    send({{"op", "stop"}, {"seq", qint64(seq)}});
    setState(QMediaPlayer::StoppedState);
}

void MediaPlayer::seek(qint64 position)
{
    // The program takes milliseconds: position 3 is sent as 3000.
    if (hasSource())
        send({{"op", "seek"}, {"ms", position * 1000}});
}

void MediaPlayer::fastForward()
{
    if (hasSource())
        send({{"op", "move"}, {"ms", interval}});
}

void MediaPlayer::rewind()
{
    // The same command as fastForward() with the sign turned: the default step sends -5000.
    if (hasSource())
        send({{"op", "move"}, {"ms", -interval}});
}

void MediaPlayer::previous() {}

void MediaPlayer::next() {}

void MediaPlayer::setInterval(qint64 milliseconds)
{
    interval = milliseconds;
}

void MediaPlayer::setVolume(float newVolume)
{
    // Bounded first, so 1.7 becomes 1.0, and setting it again at full volume sends nothing. Before
    // the first play the value is only kept, and play() sends it.
    const float bounded = qBound(0.0f, newVolume, 1.0f);
    if (bounded == volume)
        return;
    volume = bounded;
    if (hasSource())
        send({{"op", "volume"}, {"volume", double(volume)}});
}

float MediaPlayer::currentVolume() const
{
    return volume;
}

void MediaPlayer::setLoops(const QMediaPlayer::Loops &newLoops)
{
    if (int(newLoops) == loops)
        return;
    loops = int(newLoops);
    if (hasSource())
        send({{"op", "loops"}, {"loops", loops}});
}

void MediaPlayer::setOverlap(bool on)
{
    // Read at the moment a stop is told, so a change while the sound plays decides which stop
    // signal follows.
    overlap = on;
}

void MediaPlayer::setPlaybackRate(float rate)
{
    // A float widened to double gives the same value each time, so setting the same rate twice
    // compares equal and sends nothing.
    if (double(rate) == playbackRate)
        return;
    playbackRate = rate;
    if (hasSource())
        send({{"op", "rate"}, {"rate", playbackRate}});
}

int MediaPlayer::currentPlaybackState() const
{
    return int(state);
}

bool MediaPlayer::isStarting() const
{
    return starting;
}

void MediaPlayer::setAudioDevice(const QAudioDevice &device)
{
    // A null device is resolved to the default output of this moment; a later change of the system
    // default does not alter the stored device.
    audioDevice = device.isNull() ? QMediaDevices::defaultAudioOutput() : device;
    // Compares with what the program's output has, not with the earlier setting. If that is null
    // and the new device is the current default, nothing needs sending.
    const QAudioDevice current = programDevice.isNull() ? QMediaDevices::defaultAudioOutput() : programDevice;
    if (current == audioDevice)
        return;
    programDevice = audioDevice;
    if (hasSource())
        send({{"op", "device"}, {"device", QString::fromUtf8(audioDevice.id())}});
}

QAudioDevice MediaPlayer::currentAudioDevice() const
{
    return audioDevice;
}

void MediaPlayer::setActionID(const QString &newID)
{
    actionID = newID;
}

QString MediaPlayer::getActionID() const
{
    return actionID;
}

void MediaPlayer::setAudioActionType(int &type)
{
    audioActionType = type;
}

int MediaPlayer::getAudioActionType() const
{
    return audioActionType;
}

MediaPlayer::Report MediaPlayer::lastReport() const
{
    return report;
}

// Sends a probe and waits in a nested event loop until the answer, the loss of the program or the
// timeout. Other events of the calling thread are handled meanwhile, so callers must expect their
// own state to change during the call. The player's playback state is not used.
bool MediaPlayer::hasVideoData(const QString &path)
{
    bool result = false;
    KVSoundHost *host = KVSoundHost::instance();
    // An id of its own, so that a late answer finds no one.
    const qint64 probeId = host->newId();
    QEventLoop loop;
    KVTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(kProbeTimeout);
    QObject receiver;
    // The handler refers to locals of this call, so it must be detached before the function
    // returns.
    host->attach(probeId, &receiver, [&](const QJsonObject &message) {
        if (message.value(QStringLiteral("op")).toString() != QLatin1String("probed"))
            return;
        result = message.value(QStringLiteral("video")).toBool();
        loop.quit();
    });
    connect(&timer, &KVTimer::timeout, &loop, &QEventLoop::quit);
    // Without this, a program that ends during the probe would hold the caller for the full
    // timeout.
    connect(host, &KVSoundHost::programLost, &loop, &QEventLoop::quit);
    host->send({{"op", "probe"}, {"id", probeId}, {"url", mediaUrl(path).toString()}});
    timer.start();
    loop.exec();
    timer.stop();
    // Detached on every way out of the loop; after a timeout the result is still false.
    host->detach(probeId);
    if (host->isRunning())
        host->send({{"op", "drop"}, {"id", probeId}});
    return result;
}

void MediaPlayer::onActiveTracksChanged() {}

void MediaPlayer::onAudioOutputChanged() {}

void MediaPlayer::onBufferProgressChanged(float) {}

void MediaPlayer::onDurationChanged(qlonglong) {}

void MediaPlayer::onErrorChanged() {}

// Writes a log line and leaves the playback state alone; that changes through state reports.
void MediaPlayer::onErrorOccurred(QMediaPlayer::Error error, QString)
{
    switch (error) {
    case QMediaPlayer::NoError:
        log(QStringLiteral("没有发生错误！"));
        break;
    case QMediaPlayer::ResourceError:
        log(QStringLiteral("无法解析媒体资源！"));
        break;
    case QMediaPlayer::FormatError:
        log(QStringLiteral("不（完全）支持媒体资源的格式，可能可以播放，但是会有音频或视频缺失！"));
        break;
    case QMediaPlayer::NetworkError:
        log(QStringLiteral("发生网络错误！"));
        break;
    case QMediaPlayer::AccessDeniedError:
        log(QStringLiteral("没有适当的权限来播放媒体资源！"));
        break;
    default:
        break;
    }
}

void MediaPlayer::onHasAudioChanged(bool) {}

void MediaPlayer::onHasVideoChanged(bool) {}

void MediaPlayer::onLoopsChanged() {}

// Log output only. Reaching the end of the media emits no signal here; listeners learn of it
// through the stopped state.
void MediaPlayer::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia:
        log(QStringLiteral("不是当前的媒体。播放器处停止状态。"));
        break;
    case QMediaPlayer::LoadingMedia:
        log(QStringLiteral("正在加载当前媒体。播放器可以处于任意状态。"));
        break;
    case QMediaPlayer::LoadedMedia:
        log(QStringLiteral("当前媒体已加载。播放器处于停止状态。"));
        break;
    case QMediaPlayer::StalledMedia:
        log(QStringLiteral("由于缓冲区不足或其他一些中断，当前媒体的播放已停止。播放器处于播放状态或暂停状态。"));
        break;
    case QMediaPlayer::BufferingMedia:
        log(QStringLiteral("播放器正在缓冲数据，但有足够的数据缓冲供之后播放。播放器处于播放状态或暂停状态。"));
        break;
    case QMediaPlayer::BufferedMedia:
        log(QStringLiteral("播放器已完全缓冲当前媒体。播放器处于播放状态或暂停状态。"));
        break;
    case QMediaPlayer::EndOfMedia:
        log(QStringLiteral("播放已达当前媒体的结尾。播放器处于停止状态。"));
        break;
    case QMediaPlayer::InvalidMedia:
        log(QStringLiteral("无法播放当前媒体。播放器处于停止状态。"));
        break;
    default:
        break;
    }
}

void MediaPlayer::onMetaDataChanged() {}

void MediaPlayer::onPlaybackRateChanged(double) {}

// Called by setState() on a change and by handle() for a play that never started. Each call emits
// one signal; the overlap variant carries no action id.
void MediaPlayer::onPlaybackStateChanged(QMediaPlayer::PlaybackState newState)
{
    switch (newState) {
    case QMediaPlayer::PlayingState:
        emit sigStartPlaying(actionID);
        break;
    case QMediaPlayer::PausedState:
        emit sigPausePlay(actionID);
        break;
    case QMediaPlayer::StoppedState:
        if (!overlap)
            emit sigStopPlaying(actionID);
        else
            emit sigOverlapStopped();
        break;
    }
}

void MediaPlayer::onPositionChanged(qlonglong) {}

void MediaPlayer::onSeekableChanged(bool) {}

void MediaPlayer::onSourceChanged(QUrl) {}

void MediaPlayer::onTracksChanged() {}

void MediaPlayer::onVideoOutputChanged() {}
