#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class KVMixerVoice;
class KVPulseOutput;
class KVSoundClip;
class KVSoundServer;
class KVSoundStream;

// One player of the program that started us. A play finds the output, the
// clip (from the cache, or decoded) and puts a voice of it into the
// output's mix; the reports follow what the mixer does: playing once the
// voice is rendered into the running stream, stopped at its end.
class KVSoundVoice : public QObject
{
    Q_OBJECT
public:
    // How often a playing sound tells its position.
    static const int kReportMs = 100;

    KVSoundVoice(qint64 id, KVSoundServer *server, std::function<void(QJsonObject)> send, QObject *parent = nullptr);
    ~KVSoundVoice() override;

    // One command of the starter ("play", "stop", "volume", …).
    void handle(const QJsonObject &message);
    // The output this voice plays on, or nullptr.
    KVPulseOutput *output() const { return m_output; }
    // Its output told of a change in its mix, or went away.
    void outputChanged();
    bool isMixing() const;

private:
    enum Error { NoError, ResourceError, FormatError };

    void play(qint64 startMs);
    void withOutput(std::function<void(KVPulseOutput *)> then);
    void decode(KVPulseOutput *output, qint64 startMs);
    void start(KVPulseOutput *output, std::shared_ptr<KVMixerVoice> voice);
    void fail(Error error, const QString &why);
    void stopVoice();
    void moveTo(const QByteArray &device);
    void tell(QJsonObject message);
    void tellState(int state);
    void tellStatus(int status);
    void report();
    qint64 positionMs() const;

    const qint64 m_id;
    KVSoundServer *m_server;
    std::function<void(QJsonObject)> m_send;

    // Counts plays, so that a file opened for one that was stopped or
    // replaced is not played.
    quint64 m_generation = 0;
    // The last state command's number: reports carry it.
    qint64 m_seq = 0;
    QUrl m_url;
    float m_volume = 1.0f;
    int m_loops = 1;
    double m_rate = 1.0;
    QByteArray m_device;
    bool m_paused = false;
    bool m_loading = false;
    int m_status = 0;
    std::shared_ptr<KVMixerVoice> m_voice;
    QPointer<KVPulseOutput> m_output;
    // A start or resume waits to be told it sounds.
    bool m_awaitingPlaying = false;
    qint64 m_renderedAtAsk = 0;
    QByteArray m_toldDevice;
    bool m_toldAny = false;
    QTimer m_reporter;
};
