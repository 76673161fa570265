#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>

class KVSoundVoice;

// The sound program's side of its pipes: one JSON object per line, commands
// on the standard input, reports on the standard output. Each command names
// the player ("id") it is for; every player has a voice of its own.
//
// The program ends at once when its input closes (its starter quit or
// died), without waiting for threads that may be hung in the media backend
// and without destroying what they still use.
class KVSoundServer : public QObject
{
    Q_OBJECT
public:
    // Longest command line taken; a longer one is dropped.
    static const int kMaxLine = 64 * 1024;
    // An output held up this long, or this many engines hung, and the
    // program ends so that its starter runs a fresh one.
    static const qint64 kHungMs = 5000;
    static const int kMaxHungEngines = 8;
    // Exit code of an end for a hang.
    static const int kHungExitCode = 3;

    explicit KVSoundServer(QObject *parent = nullptr);

    // Starts reading the standard input on a thread of its own.
    void start();

    // One command line.
    void handleLine(const QByteArray &line);

    // Ends the program for a hang in the media backend, saying why.
    [[noreturn]] static void endForHang(const QByteArray &why);

private:
    void send(const QJsonObject &message);
    KVSoundVoice *voice(qint64 id);

    QHash<qint64, KVSoundVoice *> voices;
};
