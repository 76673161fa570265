#include "canvas/MediaPlayer.h"

#include "KVCommon/src/KVTimer.h"

#include <QDebug>
#include <QEventLoop>
#include <QMediaDevices>

namespace {

const int kProbeTimeout = 1000;

const char *const kSupportedEndings[] = {".mp3", ".wav", ".mp4", ".m4a", ".m4b", ".m4p", ".mov", ".aiff", ".flac"};

void log(const QString &text)
{
    qCritical().noquote() << text;
}

// A path as a URL: text with a scheme stays as given, anything else is a local file.
QUrl mediaUrl(const QString &path)
{
    const QUrl url(path, QUrl::TolerantMode);
    if (url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(path);
}

} // namespace

MediaPlayer::MediaPlayer(QObject *parent)
    : QObject(parent)
{
}

MediaPlayer::~MediaPlayer()
{
    retireEngine();
}

void MediaPlayer::retireEngine()
{
    ++generation;
    if (engine)
        engine->retire();
    engine = nullptr;
}

void MediaPlayer::newEngine()
{
    retireEngine();
    engine = KVSoundEngine::start();
    const quint64 current = generation;
    // Reports of a retired engine may still be on their way; they count no more.
    connect(engine, &KVSoundEngine::stateReported, this, [this, current](quint64 seq, int newState) {
        if (current != generation)
            return;
        doneCommand = seq;
        if (seq == sentCommand)
            setState(QMediaPlayer::PlaybackState(newState));
    });
    connect(engine, &KVSoundEngine::statusReported, this, [this, current](int status) {
        if (current == generation)
            onMediaStatusChanged(QMediaPlayer::MediaStatus(status));
    });
    connect(engine, &KVSoundEngine::errorReported, this, [this, current](int error, const QString &text) {
        if (current == generation)
            onErrorOccurred(QMediaPlayer::Error(error), text);
    });
    connect(engine, &KVSoundEngine::reported, this, [this, current](const KVSoundEngine::Report &newReport) {
        if (current == generation)
            report = newReport;
    });
    const float engineVolume = volume;
    const int engineLoops = loops;
    const double engineRate = playbackRate;
    const QAudioDevice device = audioDevice;
    engineDevice = audioDevice;
    doneCommand = sentCommand;
    report = KVSoundEngine::Report();
    post([=](KVSoundEngine *e) { e->configure(engineVolume, engineLoops, engineRate, device); });
}

void MediaPlayer::post(std::function<void(KVSoundEngine *)> work)
{
    if (engine)
        engine->post(std::move(work));
}

void MediaPlayer::setState(QMediaPlayer::PlaybackState newState)
{
    if (newState == state)
        return;
    state = newState;
    onPlaybackStateChanged(newState);
}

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
    for (const char *ending : kSupportedEndings) {
        if (m_source.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            // An engine that is still busy with a command or its file, or
            // hangs there, is not pointed at another file: a new one takes over.
            if (!engine || doneCommand != sentCommand || report.status == int(QMediaPlayer::LoadingMedia))
                newEngine();
            const quint64 seq = ++sentCommand;
            const QUrl url = QUrl::fromLocalFile(m_source);
            // The file starts from its beginning.
            report.position = 0;
            post([seq, url](KVSoundEngine *e) { e->play(seq, url); });
            // The new file stops what played before, then plays.
            setState(QMediaPlayer::StoppedState);
            setState(QMediaPlayer::PlayingState);
            return;
        }
    }
    log(QStringLiteral("无法播放当前格式的多媒体文件"));
}

void MediaPlayer::play(const QString &source)
{
    if (source.isEmpty()) {
        log(QStringLiteral("请设置多媒体文件！"));
        return;
    }
    m_source = source;
    play();
}

void MediaPlayer::replay()
{
    play();
}

bool MediaPlayer::hasSource() const
{
    return !engine.isNull();
}

void MediaPlayer::resume()
{
    if (!hasSource())
        return;
    const quint64 seq = ++sentCommand;
    post([seq](KVSoundEngine *e) { e->resume(seq); });
    setState(QMediaPlayer::PlayingState);
}

void MediaPlayer::pause()
{
    if (!hasSource())
        return;
    const quint64 seq = ++sentCommand;
    post([seq](KVSoundEngine *e) { e->pause(seq); });
    setState(QMediaPlayer::PausedState);
}

void MediaPlayer::stop()
{
    if (!hasSource())
        return;
    const quint64 seq = ++sentCommand;
    post([seq](KVSoundEngine *e) { e->stop(seq); });
    setState(QMediaPlayer::StoppedState);
}

void MediaPlayer::seek(qint64 position)
{
    if (hasSource())
        post([position](KVSoundEngine *e) { e->setPosition(position * 1000); });
}

void MediaPlayer::fastForward()
{
    const qint64 step = interval;
    if (hasSource())
        post([step](KVSoundEngine *e) { e->movePosition(step); });
}

void MediaPlayer::rewind()
{
    const qint64 step = interval;
    if (hasSource())
        post([step](KVSoundEngine *e) { e->movePosition(-step); });
}

void MediaPlayer::previous() {}

void MediaPlayer::next() {}

void MediaPlayer::setInterval(qint64 milliseconds)
{
    interval = milliseconds;
}

void MediaPlayer::setVolume(float newVolume)
{
    volume = qBound(0.0f, newVolume, 1.0f);
    const float value = volume;
    post([value](KVSoundEngine *e) { e->setVolume(value); });
}

float MediaPlayer::currentVolume() const
{
    return volume;
}

void MediaPlayer::setLoops(const QMediaPlayer::Loops &newLoops)
{
    loops = int(newLoops);
    const int value = loops;
    post([value](KVSoundEngine *e) { e->setLoops(value); });
}

void MediaPlayer::setOverlap(bool on)
{
    overlap = on;
}

void MediaPlayer::setPlaybackRate(float rate)
{
    playbackRate = rate;
    post([rate](KVSoundEngine *e) { e->setPlaybackRate(rate); });
}

int MediaPlayer::currentPlaybackState() const
{
    return int(state);
}

void MediaPlayer::setAudioDevice(const QAudioDevice &device)
{
    audioDevice = device.isNull() ? QMediaDevices::defaultAudioOutput() : device;
    const QAudioDevice current = engineDevice.isNull() ? QMediaDevices::defaultAudioOutput() : engineDevice;
    if (current == audioDevice)
        return;
    engineDevice = audioDevice;
    const QAudioDevice value = audioDevice;
    post([value](KVSoundEngine *e) { e->setDevice(value); });
}

QAudioDevice MediaPlayer::currentAudioDevice() const
{
    return audioDevice;
}

void MediaPlayer::setActionID(const QString &id)
{
    actionID = id;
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

KVSoundEngine::Report MediaPlayer::lastReport() const
{
    return report;
}

bool MediaPlayer::hasVideoData(const QString &path)
{
    bool result = false;
    QEventLoop loop;
    // A silent engine of its own, so that a hang of the backend ends with
    // the time limit here.
    KVSoundEngine *probe = KVSoundEngine::start(false);
    KVTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(kProbeTimeout);
    connect(probe, &KVSoundEngine::probed, &loop, [&](bool hasVideo) {
        result = hasVideo;
        loop.quit();
    });
    connect(&timer, &KVTimer::timeout, &loop, &QEventLoop::quit);
    const QUrl url = mediaUrl(path);
    probe->post([url](KVSoundEngine *e) { e->probe(url); });
    timer.start();
    loop.exec();
    timer.stop();
    disconnect(probe, nullptr, &loop, nullptr);
    probe->retire();
    return result;
}

void MediaPlayer::onActiveTracksChanged() {}

void MediaPlayer::onAudioOutputChanged() {}

void MediaPlayer::onBufferProgressChanged(float) {}

void MediaPlayer::onDurationChanged(qlonglong) {}

void MediaPlayer::onErrorChanged() {}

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
