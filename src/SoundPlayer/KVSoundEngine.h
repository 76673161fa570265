#pragma once

#include <QAtomicInteger>
#include <QAudioDevice>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QUrl>

#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// One sound's media player, with its audio output and a silent picture
// output, on a thread of its own, in the sound program.
//
// Qt 6.4's GStreamer backend can deadlock the thread that points a player at
// a file: the file's decoder thread links the outputs while that thread's
// seek waits for the decoder. No thread may be blocked that way for good, so
// the program's main thread never calls a player: it posts commands here
// (post) and follows the reports. A hung engine costs one sound and its
// thread: the voice points a new engine at the next file.
//
// An engine plays one file once: the backend's player, played again after a
// stop, a pause or its end (or looped by it), may fall silent for good while
// it says it plays. Every play and every pass of a loop takes a new engine.
//
// Engines take turns to set up and close sound outputs (KVBackendTurn).
//
// While the file loads, commands that reconfigure the pipeline wait for the
// load to end; so does the release of the player (retire).
class KVSoundEngine : public QObject
{
    Q_OBJECT
public:
    // What the player shows; sent after every command and change.
    struct Report
    {
        QUrl source;
        qint64 position = 0;
        int status = 0; // QMediaPlayer::MediaStatus
        QAudioDevice device;
        int outputs = 0; // audio outputs the engine holds
    };

    // A new engine on a new thread. A silent engine has no audio output.
    static KVSoundEngine *start(bool audible = true);

    // Runs the work on the engine's thread, after everything posted before.
    // Callable from any thread while the engine lives.
    void post(std::function<void(KVSoundEngine *)> work);

    // From now on the engine starts no sound; what it has started it
    // silences, then it stops and releases the player once its file has
    // loaded, deletes itself and ends its thread. Any thread. True when
    // nothing of it can be heard already; otherwise silenced() says when.
    bool retire();

    // Engines not yet deleted, and those of them held up in one command of
    // the media player for longer than the given time (the backend's hang).
    static int liveCount();
    static int hungCount(qint64 ms);

    // Commands, run on the engine's thread through post(). The numbered ones
    // change the playback state and report it with their number once done.
    void configure(float volume, double rate, const QAudioDevice &device);
    void play(quint64 seq, const QUrl &source);
    void stop(quint64 seq);
    void pause(quint64 seq);
    void resume(quint64 seq);
    void setPosition(qint64 ms);
    void movePosition(qint64 ms);
    void setVolume(float volume);
    void setPlaybackRate(double rate);
    void setDevice(const QAudioDevice &device);
    // Plays the file silently until it tells whether it has a picture track.
    void probe(const QUrl &source);

    // The engines' clock, in milliseconds.
    static qint64 nowMs();

signals:
    // The playback state after the numbered command, or a later change of
    // the player's own with the last number done. A play reports the
    // playing state only once the file's position moves; a file the backend
    // cannot play reports the stopped state. The end of the file is told by
    // ended() instead.
    void stateReported(quint64 seq, int state);
    // The play's command has begun on the engine's thread.
    void playBegun(quint64 seq);
    // The file played to its end, after the numbered command.
    void ended(quint64 seq);
    // A retired engine is silent from now on.
    void silenced();
    // The numbered command has run (a play may not be reported playing yet).
    void commandDone(quint64 seq);
    void statusReported(int status);
    void errorReported(int error, const QString &text);
    void reported(const KVSoundEngine::Report &report);
    void probed(bool hasVideo);

private:
    explicit KVSoundEngine(bool audible);
    ~KVSoundEngine() override;

    void ensurePlayer();
    bool loading() const;
    // Runs the work now, or once the file has loaded.
    void whenLoaded(std::function<void()> work);
    void runWaiting();
    void command(quint64 seq, std::function<void()> work);
    void sendReport();
    void release();
    // Whether the engine may start a sound now; once it says yes, a retire
    // waits until the sound is muted.
    bool startsSound();
    // Stopped, paused or played out: a retire need not wait for it.
    void soundEnded();
    // The playing state stopped outside a command: the end of the file or not.
    void stoppedByItself();
    // A play waiting for the backend to play: it plays, or it failed.
    void confirmPlaying();
    void failPlaying();

    const bool audible;
    QMediaPlayer *player = nullptr;
    QAudioOutput *output = nullptr;
    QVideoSink *video = nullptr;
    QList<std::function<void()>> waiting;
    // When the command at work began, on the program's clock; -1 between commands.
    QAtomicInteger<qint64> busySince = -1;
    quint64 done = 0;
    bool inCommand = false;
    bool released = false;
    QMutex soundMutex;
    bool retiring = false;
    bool soundStarted = false;
    bool probing = false;
    // A play whose playing state is not reported yet; failed while in its command.
    bool awaitingPlay = false;
    bool playFailed = false;
    float volume = 1.0f;
    double rate = 1.0;
    QAudioDevice device;
};

Q_DECLARE_METATYPE(KVSoundEngine::Report)
