#pragma once

#include <QAudioDevice>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QUrl>

class QAudioOutput;
class QVideoWidget;

// Plays the sound file of a sound action over a media player with an audio
// output and a hidden video output, and reports the playback state with the
// action id. Also probes whether a media file has a picture track.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    void setSource(const QString &source);
    QString source() const;

    void play();
    void play(const QString &source);
    void replay();
    void resume();
    void pause();
    void stop();
    // Position in seconds.
    void seek(qint64 position);
    void fastForward();
    void rewind();
    void previous();
    void next();
    // Step of fastForward and rewind in milliseconds.
    void setInterval(qint64 interval);

    void setVolume(float volume);
    float currentVolume() const;
    void setLoops(const QMediaPlayer::Loops &loops);
    void setOverlap(bool overlap);
    void setPlaybackRate(float rate);
    // 0 stopped, 1 playing, 2 paused.
    int currentPlaybackState() const;
    // A null device stands for the system's default output.
    void setAudioDevice(const QAudioDevice &device);
    QAudioDevice currentAudioDevice() const;

    void setActionID(const QString &actionID);
    QString getActionID() const;
    void setAudioActionType(int &type);
    int getAudioActionType() const;

    // Plays the file silently in a hidden player until it tells whether it
    // has a picture track (at most a second); false when nothing is known by then.
    bool hasVideoData(const QString &path);

signals:
    void sigStartPlaying(QString actionID);
    void sigPausePlay(QString actionID);
    void sigStopPlaying(QString actionID);
    // A player set to overlap stopped, at its end or on request.
    void sigOverlapStopped();

private slots:
    void onActiveTracksChanged();
    void onAudioOutputChanged();
    void onBufferProgressChanged(float filled);
    void onDurationChanged(qlonglong duration);
    void onErrorChanged();
    void onErrorOccurred(QMediaPlayer::Error error, QString errorString);
    void onHasAudioChanged(bool available);
    void onHasVideoChanged(bool videoAvailable);
    void onLoopsChanged();
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onMetaDataChanged();
    void onPlaybackRateChanged(double rate);
    void onPlaybackStateChanged(QMediaPlayer::PlaybackState newState);
    void onPositionChanged(qlonglong position);
    void onSeekableChanged(bool seekable);
    void onSourceChanged(QUrl media);
    void onTracksChanged();
    void onVideoOutputChanged();

private:
    bool hasSource() const;

    QMediaPlayer *mediaPlayer = nullptr;
    QVideoWidget *videoOutput = nullptr;
    QAudioDevice audioDevice;
    QAudioOutput *audioOutput = nullptr;
    QString m_source;
    bool overlap = false;
    qint64 interval = 5000;
    int audioActionType = 0;
    QString actionID;
};
