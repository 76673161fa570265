#pragma once

#include "KVSoundEngine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

// One player of the program that started us: its commands go to its engine.
//
// Every play, and every pass of a loop, takes a new engine, which starts
// only once the engine before it is silent. A play is hung when it has not
// moved for kStallMs while it should sound, from the moment its engine began
// it (its command may be held up in the backend): it is tried once more on
// a new engine, and then reported stopped.
class KVSoundVoice : public QObject
{
    Q_OBJECT
public:
    static const int kStallMs = 1000;
    // How often a play is looked at.
    static const int kWatchMs = 100;
    // A retired engine not silent after this long is hung with its sound
    // on: only the end of the program silences it.
    static const int kSilenceMs = 2000;

    // Messages for the starter go through send, with this voice's id added.
    KVSoundVoice(qint64 id, std::function<void(QJsonObject)> send, QObject *parent = nullptr);
    ~KVSoundVoice() override;

    // One command of the starter ("play", "stop", "volume", …).
    void handle(const QJsonObject &message);
    // Plays the file silently until it tells whether it has a picture track.
    void probe(const QUrl &source);

private:
    // The current play's pass on a new engine, once the last one is silent.
    void startPass();
    void newEngine(bool audible);
    void retireEngine();
    void post(std::function<void(KVSoundEngine *)> work);
    void tell(QJsonObject message);
    // A sign of life of the current play.
    void progressed();
    void watch();
    void stalled();
    void passEnded(quint64 seq);
    void endPlay();

    const qint64 id;
    std::function<void(QJsonObject)> send;
    QPointer<KVSoundEngine> engine;
    // Numbers the engines, so that reports of retired ones are ignored.
    quint64 generation = 0;
    float volume = 1.0f;
    int loops = 1;
    double rate = 1.0;
    QByteArray device;
    // The last device told to the starter, so that reports carry it only on a change.
    QByteArray toldDevice;
    bool toldAny = false;

    // The play under way: its command, file and passes still to come
    // after this one (-1 for endless).
    quint64 playSeq = 0;
    QUrl playUrl;
    int passesLeft = 0;
    // This pass was tried once more already.
    bool retried = false;
    // Its engine waits until the retired one is silent; since when.
    bool awaitingSilence = false;
    qint64 silenceAskedAt = 0;
    // Its engine began the play; its player started; it sounds; it was paused.
    bool begun = false;
    bool started = false;
    bool sounding = false;
    bool paused = false;
    qint64 lastProgressAt = 0;
    qint64 lastPosition = -1;
    QTimer watcher;
};
