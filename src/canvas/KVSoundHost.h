#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QProcess;

// The sound companion program, seen from here. Sounds are decoded and mixed
// there, so that a fault of the decoding or sound libraries cannot reach
// this program: the GUI thread only writes a command line to its pipe.
//
// Each player has an id; the program's reports come back to the handler
// attached for that id. The program starts with prepare() or the first
// command, and again with the next command after it ended. Its end ends
// every sound it played (programLost).
class KVSoundHost : public QObject
{
    Q_OBJECT
public:
    // How long the end of this program waits for the sound program before it is killed.
    static const int kShutdownMs = 300;

    static KVSoundHost *instance();

    // The sound program; by default "SoundPlayer" beside the executable.
    static void setProgram(const QString &path);
    static QString program();

    qint64 newId();
    // Reports for the id go to the handler while the receiver lives.
    void attach(qint64 id, QObject *receiver, std::function<void(const QJsonObject &)> handler);
    void detach(qint64 id);

    // Starts the program when it does not run, so that the first sound
    // finds its output open.
    void prepare();
    // Sends a command, starting the program first when it does not run.
    void send(const QJsonObject &message);
    bool isRunning() const;
    // Commands sent since this program started.
    qint64 commandsSent() const { return sent; }

    // Closes the program's input, which ends it, and kills it after the
    // given time. The next command starts it again.
    void shutdown(int ms = kShutdownMs);

    // What the sound program holds now: its threads, the voices its mixers
    // render, its open outputs, the periods its outputs ran short since it
    // started, and its resident memory. -1 each when it does not run or
    // does not answer in time. Waits in a local event loop.
    struct ProgramCounts
    {
        int threads = -1;
        int voices = -1;
        int outputs = -1;
        qint64 underruns = -1;
        qint64 residentKb = -1;
    };
    ProgramCounts programCounts(int waitMs = 5000);

    // Times the program ended by itself, and of those the ends that were
    // faults (a crash, or an exit code other than 0).
    int lostCount() const { return lost; }
    int crashCount() const { return crashes; }

signals:
    // The sound program ended by itself; no sound plays any more.
    void programLost();
    void countsReported(qint64 ask, const QJsonObject &counts);

private:
    explicit KVSoundHost(QObject *parent = nullptr);
    ~KVSoundHost() override;

    void start();
    void readReports();
    void readErrors();
    void handle(const QByteArray &line);
    void ended(int exitCode, bool crashed);

    struct Handler
    {
        QPointer<QObject> receiver;
        std::function<void(const QJsonObject &)> handle;
    };

    QProcess *process = nullptr;
    QHash<qint64, Handler> handlers;
    qint64 lastId = 0;
    qint64 lastAsk = 0;
    qint64 sent = 0;
    int lost = 0;
    int crashes = 0;
    bool failedToStartLogged = false;
};
