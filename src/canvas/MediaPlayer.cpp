#include "canvas/MediaPlayer.h"

#include "KVCommon/src/KVClock.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

namespace {

const int kProbeTimeout = 5000;

} // namespace

MediaPlayer::MediaPlayer(QObject *parent)
    : QObject(parent)
{
}

bool MediaPlayer::hasVideoData(const QString &path)
{
    QMediaPlayer player;
    QAudioOutput audio;
    audio.setMuted(true);
    QVideoSink sink;
    player.setAudioOutput(&audio);
    player.setVideoOutput(&sink);

    QEventLoop loop;
    bool hasVideo = false;
    connect(&player, &QMediaPlayer::hasVideoChanged, &loop, [&](bool video) {
        hasVideo = video;
        loop.quit();
    });
    connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia:
        case QMediaPlayer::InvalidMedia:
            hasVideo = hasVideo || player.hasVideo();
            loop.quit();
            break;
        default:
            break;
        }
    });
    connect(&player, &QMediaPlayer::errorOccurred, &loop, [&loop]() { loop.quit(); });
    KVClock::singleShot(kProbeTimeout, &loop, [&loop]() { loop.quit(); });

    player.setSource(QUrl::fromLocalFile(path));
    if (player.error() == QMediaPlayer::NoError && player.mediaStatus() != QMediaPlayer::InvalidMedia) {
        player.play();
        loop.exec();
    }
    player.stop();
    return hasVideo || player.hasVideo();
}
