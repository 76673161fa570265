#pragma once

#include "KVSoundEngine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

// One player of the program that started us: its commands go to its engine.
// A play points the engine at the new file only once the engine has done
// every command and loaded its file; otherwise a new engine takes over and
// the old one is retired. A play that has not said how it went after
// kStuckPlayMs is tried once more on a new engine: the backend may hang
// while it loads a file.
class KVSoundVoice : public QObject
{
    Q_OBJECT
public:
    static const int kStuckPlayMs = 3000;

    // Messages for the starter go through send, with this voice's id added.
    KVSoundVoice(qint64 id, std::function<void(QJsonObject)> send, QObject *parent = nullptr);
    ~KVSoundVoice() override;

    // One command of the starter ("play", "stop", "volume", …).
    void handle(const QJsonObject &message);
    // Plays the file silently until it tells whether it has a picture track.
    void probe(const QUrl &source);

private:
    void newEngine(bool audible);
    void playOnEngine(quint64 seq, const QUrl &url);
    void retryIfStuck(quint64 seq, const QUrl &url, quint64 engineGeneration);
    void retireEngine();
    void post(std::function<void(KVSoundEngine *)> work);
    void tell(QJsonObject message);

    const qint64 id;
    std::function<void(QJsonObject)> send;
    QPointer<KVSoundEngine> engine;
    // Numbers the engines, so that reports of retired ones are ignored.
    quint64 generation = 0;
    quint64 sentCommand = 0;
    quint64 doneCommand = 0;
    // The last command whose engine told its state.
    quint64 answeredCommand = 0;
    int status = 0;
    float volume = 1.0f;
    int loops = 1;
    double rate = 1.0;
    QByteArray device;
    // The last device told to the starter, so that reports carry it only on a change.
    QByteArray toldDevice;
    bool toldAny = false;
};
