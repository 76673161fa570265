#pragma once

#include "KVAudioDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

struct pa_stream;
class KVMixerVoice;
class KVPulseContext;
class KVSoundMixer;

// One output of the sound server (a sink, or the default one) with one
// playback stream that stays open, fed by its mixer from the server's
// thread. The stream is corked while nothing plays for a while, so that an
// idle output costs nothing, and flushed and started again by the next
// voice. A named output that goes away, or a lost connection, ends the
// output and every voice on it.
class KVPulseOutput : public QObject
{
    Q_OBJECT
public:
    // How much the stream holds ahead of the server. A stream that ran
    // short (a busy machine kept us from the processor) holds twice as much
    // from then on, up to the most; it shrinks again step by step after a
    // calm while.
    static const int kBufferMs = 30;
    static const int kMostBufferMs = 160;
    static const int kCalmMs = 120000;
    // Silence before the first voice of a stream started again.
    static const int kJoinMs = 20;
    // Nothing played for this long corks the stream.
    static const int kIdleMs = 3000;

    enum class State { Opening, Ready, Failed };

    // An empty sink name is the server's default output.
    KVPulseOutput(KVPulseContext *context, const QByteArray &sinkName, QObject *parent = nullptr);
    ~KVPulseOutput() override;

    // Looks the sink up and opens the stream, once the connection is ready.
    void open();

    State state() const { return m_state; }
    QString errorString() const { return m_error; }
    // The name it was asked for (empty for the default), and the name of
    // the sink it plays on.
    QByteArray requestedName() const { return m_requested; }
    QByteArray sinkName() const { return m_sink; }
    // The sink's rate and channels, once ready.
    KVAudioDecoder::Format format() const { return m_format; }

    // Takes the voice into the mix from the next period on.
    void play(std::shared_ptr<KVMixerVoice> voice);
    int voiceCount() const;
    // A question to the server is under way: the output must stay until answered.
    bool isLookingUp() const { return m_lookingUp; }
    // Periods the server found the stream short of data.
    qint64 underruns() const { return m_underruns.load(std::memory_order_relaxed); }

signals:
    void opened();
    // A voice began to sound or left the mix.
    void voicesChanged();
    // The output failed or went away; its voices have ended.
    void lost(const QString &why);

private:
    void lookUp();
    void connectStream(const QByteArray &name, int rate, int channels);
    void streamStateChanged();
    void fail(const QString &why);
    void closeStream();
    void checkIdle();
    void notifyVoices();
    void ranShort();
    void setBuffer(int ms);
    static void write(pa_stream *stream, size_t bytes, void *self);

    KVPulseContext *m_context;
    const QByteArray m_requested;
    QByteArray m_sink;
    KVAudioDecoder::Format m_format;
    State m_state = State::Opening;
    QString m_error;
    pa_stream *m_stream = nullptr;
    std::unique_ptr<KVSoundMixer> m_mixer;
    bool m_corked = true;
    bool m_lookingUp = false;
    QTimer m_idleCheck;
    QElapsedTimer m_idleSince;
    std::atomic<qint64> m_underruns{0};
    std::atomic<bool> m_notifyPosted{false};
    std::atomic<bool> m_shortPosted{false};
    int m_bufferMs = kBufferMs;
    QElapsedTimer m_sinceShort;
};
