#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QThreadPool>

#include <memory>

class KVClipCache;
class KVDecodeWorker;
class KVPulseContext;
class KVPulseOutput;
class KVSoundVoice;

// The sound program's side of its pipes: one JSON object per line, commands
// on the standard input, reports on the standard output. Each command names
// the player ("id") it is for; every player has a voice of its own. The
// server holds what the voices share: the connection to the sound server,
// one output per device, the decoding thread and the clip cache.
//
// The program ends at once when its input closes (its starter quit or died).
class KVSoundServer : public QObject
{
    Q_OBJECT
public:
    // Longest command line taken; a longer one is dropped.
    static const int kMaxLine = 64 * 1024;
    // How long a probe for a picture track may take.
    static const int kProbeMs = 950;

    explicit KVSoundServer(QObject *parent = nullptr);
    ~KVSoundServer() override;

    // Starts reading the standard input on a thread of its own, and opens
    // the default output so that the first sound finds it ready.
    void start();

    // One command line.
    void handleLine(const QByteArray &line);

    // The output for the device (empty for the default), opened when asked
    // for the first time or again after it went away.
    KVPulseOutput *output(const QByteArray &device);
    KVClipCache *cache() const { return m_cache.get(); }
    KVDecodeWorker *worker() const { return m_worker.get(); }

private:
    void send(const QJsonObject &message);
    KVSoundVoice *voice(qint64 id);
    void probe(qint64 id, const QString &url);
    void outputChanged(KVPulseOutput *output);
    QJsonObject counts() const;

    std::unique_ptr<KVPulseContext> m_context;
    std::unique_ptr<KVDecodeWorker> m_worker;
    std::unique_ptr<KVClipCache> m_cache;
    QHash<QByteArray, KVPulseOutput *> m_outputs;
    // Outputs that went away, kept until the server has answered them.
    QList<KVPulseOutput *> m_retired;
    QHash<qint64, KVSoundVoice *> m_voices;
    QThreadPool m_probes;
};
