#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class KVMixerVoice;

// Mixes the voices of one output into interleaved float periods. Voices
// are added from any thread and taken into the next period; a voice leaves
// the mix once it ends or is stopped. The sum is mixed in float and kept
// within full scale.
class KVSoundMixer
{
public:
    explicit KVSoundMixer(int channels);
    ~KVSoundMixer();
    KVSoundMixer(const KVSoundMixer &) = delete;
    KVSoundMixer &operator=(const KVSoundMixer &) = delete;

    int channels() const { return m_channels; }

    void add(std::shared_ptr<KVMixerVoice> voice);
    // Ends every voice: the output is gone.
    void endAll();

    // The next periods begin with this many frames of silence before any voice.
    void delayVoices(qint64 frames) { m_delay.store(frames, std::memory_order_release); }

    // Voices in the mix, and those of them not paused.
    int voiceCount() const;
    int activeCount() const;

    // Fills out with `frames` frames. True when a voice began to sound as it
    // asked, or left the mix.
    bool render(float *out, qint64 frames);

private:
    const int m_channels;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<KVMixerVoice>> m_voices;
    // The voices of the last period, on the feeding thread.
    std::vector<std::shared_ptr<KVMixerVoice>> m_mixing;
    std::atomic<qint64> m_delay{0};
};
