#pragma once

#include "canvas/KVSoundEngine.h"

#include <QAudioDevice>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// Plays the sound file of a sound action and reports the playback state
// with the action id. Also probes whether a media file has a picture track.
//
// The media player, its audio output and its silent picture output live in
// a KVSoundEngine on a thread of their own, so that no hang of the media
// backend reaches the GUI thread. A play re-points the engine only once it
// has done every command and loaded its file; otherwise a new engine takes
// over and the old one is retired. The playback state changes at once with
// each command, as the media player's own does, and then follows the
// engine's reports.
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

    // What the engine last reported of its media player (nothing before the
    // first play).
    KVSoundEngine::Report lastReport() const;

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
    // Retires the engine that holds a file and makes a new one with the
    // player's settings.
    void newEngine();
    void retireEngine();
    void post(std::function<void(KVSoundEngine *)> work);
    // The playback state after a command or a report; tells the change.
    void setState(QMediaPlayer::PlaybackState state);

    // The engine of the file given last; none before the first play.
    QPointer<KVSoundEngine> engine;
    // Numbers the engines, so that reports of retired ones are ignored.
    quint64 generation = 0;
    // Number of the last state command posted; the engine's reports count
    // once it has done that one.
    quint64 sentCommand = 0;
    // Number of the last state command the engine has done.
    quint64 doneCommand = 0;
    QMediaPlayer::PlaybackState state = QMediaPlayer::StoppedState;
    KVSoundEngine::Report report;
    float volume = 1.0f;
    int loops = 1;
    double playbackRate = 1.0;
    QAudioDevice audioDevice;
    // The device the engine's output has; null for the default.
    QAudioDevice engineDevice;
    QString m_source;
    bool overlap = false;
    qint64 interval = 5000;
    int audioActionType = 0;
    QString actionID;
};
