#pragma once

#include <QAudioDevice>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// Plays the sound file of a sound action and reports the playback state
// with the action id. Also probes whether a media file has a picture track.
//
// The sound plays in the sound companion program (KVSoundHost), which
// decodes and mixes it: here a command is one line written to a pipe. A
// stop or pause changes the playback state at once; a play stops what
// played and reports the playing state once the program's mixer renders the
// sound into its output, so a file it cannot decode leaves the state
// stopped. Later changes follow the program's reports.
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
    // A play was asked for and the sound program has not said yet how it went.
    bool isStarting() const;
    // A null device stands for the system's default output.
    void setAudioDevice(const QAudioDevice &device);
    QAudioDevice currentAudioDevice() const;

    void setActionID(const QString &actionID);
    QString getActionID() const;
    void setAudioActionType(int &type);
    int getAudioActionType() const;

    // Whether the file has a picture track, as the sound program reads its
    // streams (at most a second); false when nothing is known by then.
    bool hasVideoData(const QString &path);

    // What the sound program last reported of this player's sound (nothing
    // before the first play).
    struct Report
    {
        QUrl source;
        qint64 position = 0;
        int status = 0; // QMediaPlayer::MediaStatus
        int loops = 1;
        QAudioDevice device;
        int outputs = 0; // outputs the sound plays on
    };
    Report lastReport() const;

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
    void send(QJsonObject message);
    void handle(const QJsonObject &message);
    // The sound program ended: nothing plays any more.
    void lose();
    // The playback state after a command or a report; tells the change.
    void setState(QMediaPlayer::PlaybackState state);

    // This player's id in the sound program.
    const qint64 id;
    // A file was given to the program since it started.
    bool played = false;
    // Number of the last state command sent; the program's reports count
    // once it has done that one.
    quint64 sentCommand = 0;
    QMediaPlayer::PlaybackState state = QMediaPlayer::StoppedState;
    bool starting = false;
    Report report;
    float volume = 1.0f;
    int loops = 1;
    double playbackRate = 1.0;
    QAudioDevice audioDevice;
    // The device the program's output has; null for the default.
    QAudioDevice programDevice;
    QString m_source;
    bool overlap = false;
    qint64 interval = 5000;
    int audioActionType = 0;
    QString actionID;
};
