#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

class KVSoundClip;
class KVSoundStream;

// One sound in a mixer: a position in a clip (or the read end of a stream),
// with a volume and the passes still to play. The controls may be set from
// any thread; the mixer's thread renders it.
class KVMixerVoice
{
public:
    enum class End { None, Played, Stopped, Failed, OutputLost };

    // Plays the clip from the frame given, `passes` times (-1 without end).
    KVMixerVoice(std::shared_ptr<KVSoundClip> clip, qint64 startFrame, int passes);
    explicit KVMixerVoice(std::shared_ptr<KVSoundStream> stream);
    ~KVMixerVoice();
    KVMixerVoice(const KVMixerVoice &) = delete;
    KVMixerVoice &operator=(const KVMixerVoice &) = delete;

    std::shared_ptr<KVSoundClip> clip() const { return m_clip; }
    std::shared_ptr<KVSoundStream> stream() const { return m_stream; }

    void setVolume(float volume) { m_volume.store(volume, std::memory_order_relaxed); }
    float volume() const { return m_volume.load(std::memory_order_relaxed); }
    void setPaused(bool paused) { m_paused.store(paused, std::memory_order_release); }
    bool isPaused() const { return m_paused.load(std::memory_order_acquire); }
    // Passes to play from the one under way on (-1 without end).
    void setPasses(int passes);
    // Clips only; 1 plays at the clip's own speed.
    void setRate(double rate) { m_rate.store(rate > 0 ? rate : 1.0, std::memory_order_relaxed); }
    // Moves a clip's voice to the frame (taken at the next period; clamped to the clip).
    void seek(qint64 frame);
    // Takes effect at the next period.
    void stop();
    // The output went away.
    void endForLostOutput();

    // Frame within the pass under way (a seek not yet taken counts already).
    qint64 position() const;
    // Frames of one pass; -1 while not known.
    qint64 length() const;
    // Frames added to the output so far.
    qint64 renderedFrames() const { return m_rendered.load(std::memory_order_acquire); }
    End end() const { return m_end.load(std::memory_order_acquire); }
    // The mixer tells once the voice next renders frames (a start, a resume).
    void askToBeToldOfPlaying() { m_tellPlaying.store(true, std::memory_order_release); }

    // The mixer's side: adds `frames` frames of `channels` channels into out.
    // Returns false once the voice is over. `changed` is set when the voice
    // began to sound as asked, or ended.
    bool mixInto(float *out, qint64 frames, int channels, bool *changed);

private:
    void finish(End end, bool *changed);
    void mixClip(float *out, qint64 frames, int channels, float gain, bool *changed);
    void mixClipAtRate(float *out, qint64 frames, int channels, float gain, double rate, bool *changed);
    void mixStream(float *out, qint64 frames, int channels, float gain, bool *changed);

    const std::shared_ptr<KVSoundClip> m_clip;
    const std::shared_ptr<KVSoundStream> m_stream;
    std::vector<float> m_scratch;
    std::atomic<float> m_volume{1.0f};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_lost{false};
    std::atomic<int> m_passesLeft{0};
    std::atomic<double> m_rate{1.0};
    std::atomic<qint64> m_seekTo{-1};
    std::atomic<qint64> m_position{0};
    double m_fraction = 0.0;
    std::atomic<qint64> m_consumed{0};
    std::atomic<qint64> m_rendered{0};
    std::atomic<bool> m_tellPlaying{false};
    std::atomic<End> m_end{End::None};
};
