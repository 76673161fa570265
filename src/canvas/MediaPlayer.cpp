#include "canvas/MediaPlayer.h"

#include "KVCommon/src/KVTimer.h"

#include <QAudioOutput>
#include <QDebug>
#include <QEventLoop>
#include <QMediaDevices>
#include <QVideoWidget>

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
    mediaPlayer = new QMediaPlayer(this);
    connect(mediaPlayer, &QMediaPlayer::activeTracksChanged, this, &MediaPlayer::onActiveTracksChanged);
    connect(mediaPlayer, &QMediaPlayer::audioOutputChanged, this, &MediaPlayer::onAudioOutputChanged);
    connect(mediaPlayer, &QMediaPlayer::bufferProgressChanged, this, &MediaPlayer::onBufferProgressChanged);
    connect(mediaPlayer, &QMediaPlayer::durationChanged, this, &MediaPlayer::onDurationChanged);
    connect(mediaPlayer, &QMediaPlayer::errorChanged, this, &MediaPlayer::onErrorChanged);
    connect(mediaPlayer, &QMediaPlayer::errorOccurred, this, &MediaPlayer::onErrorOccurred);
    connect(mediaPlayer, &QMediaPlayer::hasAudioChanged, this, &MediaPlayer::onHasAudioChanged);
    connect(mediaPlayer, &QMediaPlayer::hasVideoChanged, this, &MediaPlayer::onHasVideoChanged);
    connect(mediaPlayer, &QMediaPlayer::loopsChanged, this, &MediaPlayer::onLoopsChanged);
    connect(mediaPlayer, &QMediaPlayer::mediaStatusChanged, this, &MediaPlayer::onMediaStatusChanged);
    connect(mediaPlayer, &QMediaPlayer::metaDataChanged, this, &MediaPlayer::onMetaDataChanged);
    connect(mediaPlayer, &QMediaPlayer::playbackRateChanged, this, &MediaPlayer::onPlaybackRateChanged);
    connect(mediaPlayer, &QMediaPlayer::playbackStateChanged, this, &MediaPlayer::onPlaybackStateChanged);
    connect(mediaPlayer, &QMediaPlayer::positionChanged, this, &MediaPlayer::onPositionChanged);
    connect(mediaPlayer, &QMediaPlayer::seekableChanged, this, &MediaPlayer::onSeekableChanged);
    connect(mediaPlayer, &QMediaPlayer::sourceChanged, this, &MediaPlayer::onSourceChanged);
    connect(mediaPlayer, &QMediaPlayer::tracksChanged, this, &MediaPlayer::onTracksChanged);
    connect(mediaPlayer, &QMediaPlayer::videoOutputChanged, this, &MediaPlayer::onVideoOutputChanged);

    videoOutput = new QVideoWidget;
    videoOutput->hide();
    mediaPlayer->setVideoOutput(videoOutput);

    audioOutput = new QAudioOutput(this);
    mediaPlayer->setAudioOutput(audioOutput);
}

MediaPlayer::~MediaPlayer()
{
    videoOutput->deleteLater();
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
            mediaPlayer->setSource(QUrl::fromLocalFile(m_source));
            mediaPlayer->play();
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
    return !mediaPlayer->source().toString().isEmpty();
}

void MediaPlayer::resume()
{
    if (hasSource())
        mediaPlayer->play();
}

void MediaPlayer::pause()
{
    if (hasSource())
        mediaPlayer->pause();
}

void MediaPlayer::stop()
{
    if (hasSource())
        mediaPlayer->stop();
}

void MediaPlayer::seek(qint64 position)
{
    if (hasSource())
        mediaPlayer->setPosition(position * 1000);
}

void MediaPlayer::fastForward()
{
    if (hasSource())
        mediaPlayer->setPosition(mediaPlayer->position() + interval);
}

void MediaPlayer::rewind()
{
    if (hasSource())
        mediaPlayer->setPosition(mediaPlayer->position() - interval);
}

void MediaPlayer::previous() {}

void MediaPlayer::next() {}

void MediaPlayer::setInterval(qint64 milliseconds)
{
    interval = milliseconds;
}

void MediaPlayer::setVolume(float volume)
{
    audioOutput->setVolume(volume);
}

float MediaPlayer::currentVolume() const
{
    return audioOutput->volume();
}

void MediaPlayer::setLoops(const QMediaPlayer::Loops &loops)
{
    mediaPlayer->setLoops(loops);
}

void MediaPlayer::setOverlap(bool on)
{
    overlap = on;
}

void MediaPlayer::setPlaybackRate(float rate)
{
    mediaPlayer->setPlaybackRate(rate);
}

int MediaPlayer::currentPlaybackState() const
{
    return int(mediaPlayer->playbackState());
}

void MediaPlayer::setAudioDevice(const QAudioDevice &device)
{
    audioDevice = device.isNull() ? QMediaDevices::defaultAudioOutput() : device;
    if (audioOutput->device() == audioDevice)
        return;
    if (mediaPlayer->playbackState() == QMediaPlayer::PlayingState || !hasSource()) {
        // A playing sound moves to the new output where it is, without a
        // pause.
        audioOutput->setDevice(audioDevice);
        return;
    }
    // Paused or stopped: a new output in place of the old one. The backend
    // changes an output's device only once sound flows through it, and would
    // wait for that without end.
    auto *fresh = new QAudioOutput(audioDevice, this);
    fresh->setVolume(audioOutput->volume());
    fresh->setMuted(audioOutput->isMuted());
    QAudioOutput *old = audioOutput;
    audioOutput = fresh;
    mediaPlayer->setAudioOutput(fresh);
    delete old;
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

bool MediaPlayer::hasVideoData(const QString &path)
{
    bool result = false;
    QEventLoop loop;
    QMediaPlayer player;
    QVideoWidget video;
    video.hide();
    player.setVideoOutput(&video);
    KVTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(kProbeTimeout);

    auto decide = [&](bool hasVideo) {
        result = hasVideo;
        if (loop.isRunning())
            loop.quit();
    };
    // The tracks are known once the media has loaded; the playing state
    // comes earlier and says nothing yet.
    connect(&player, &QMediaPlayer::hasVideoChanged, &loop, [&](bool video) {
        if (video)
            decide(true);
    });
    connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
            || status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            decide(player.hasVideo());
    });
    connect(&player, &QMediaPlayer::playbackStateChanged, &loop, [&](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::StoppedState)
            decide(player.hasVideo());
    });
    connect(&player, &QMediaPlayer::errorOccurred, &loop, [&] { decide(player.hasVideo()); });
    connect(&timer, &KVTimer::timeout, &loop, [&] { decide(player.hasVideo()); });

    player.setSource(mediaUrl(path));
    timer.start();
    player.play();
    if (player.error() == QMediaPlayer::NoError && player.mediaStatus() != QMediaPlayer::InvalidMedia)
        loop.exec();
    else
        result = player.hasVideo();
    timer.stop();
    player.stop();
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
