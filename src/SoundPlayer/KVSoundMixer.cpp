#include "KVSoundMixer.h"

#include "KVMixerVoice.h"

#include <algorithm>
#include <cstring>

KVSoundMixer::KVSoundMixer(int channels)
    : m_channels(std::max(1, channels))
{
}

KVSoundMixer::~KVSoundMixer() = default;

void KVSoundMixer::add(std::shared_ptr<KVMixerVoice> voice)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.push_back(std::move(voice));
}

void KVSoundMixer::endAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<KVMixerVoice> &voice : m_voices)
        voice->endForLostOutput();
    m_voices.clear();
}

int KVSoundMixer::voiceCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_voices.size());
}

int KVSoundMixer::activeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(std::count_if(m_voices.begin(), m_voices.end(),
                             [](const std::shared_ptr<KVMixerVoice> &voice) { return !voice->isPaused(); }));
}

bool KVSoundMixer::render(float *out, qint64 frames)
{
    const qint64 samples = frames * m_channels;
    std::memset(out, 0, size_t(samples) * sizeof(float));
    bool changed = false;
    // The voices are mixed outside the lock, so that adding one never waits
    // for a period. The feeding thread never waits for the lock either: a
    // thread of ours held up while it holds it (a busy machine) would make
    // the output run short; the voices of the last period play on instead.
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        m_mixing = m_voices;
        lock.unlock();
    }
    const qint64 silent = std::min(frames, m_delay.load(std::memory_order_acquire));
    if (silent > 0)
        m_delay.fetch_sub(silent, std::memory_order_acq_rel);
    std::vector<KVMixerVoice *> over;
    if (silent < frames) {
        for (const std::shared_ptr<KVMixerVoice> &voice : m_mixing) {
            if (!voice->mixInto(out + silent * m_channels, frames - silent, m_channels, &changed))
                over.push_back(voice.get());
        }
    }
    // Voices that are over leave the mix; should the lock be taken, the
    // next period finds them over again.
    if (!over.empty() && lock.try_lock()) {
        auto isOver = [&over](const std::shared_ptr<KVMixerVoice> &voice) {
            return std::find(over.begin(), over.end(), voice.get()) != over.end();
        };
        m_voices.erase(std::remove_if(m_voices.begin(), m_voices.end(), isOver), m_voices.end());
        m_mixing.erase(std::remove_if(m_mixing.begin(), m_mixing.end(), isOver), m_mixing.end());
        lock.unlock();
    }
    for (qint64 i = 0; i < samples; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    return changed;
}
