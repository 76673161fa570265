/*
 * Adds the sound of one clip or one stream into a mix buffer. Control calls only leave atomic
 * values behind, which mixInto() picks up at its next call: a lost output first, then a stop, a
 * seek and a pause, before it mixes by one of three routes. Clips are read in place by position,
 * with passes counted here; streams are read through a scratch buffer and count their own passes.
 * The first end recorded stays, and `changed` tells the caller that there is news to pass on.
 */
#include "KVMixerVoice.h"

#include "KVSoundClip.h"
#include "KVSoundStream.h"

#include <algorithm>
#include <cmath>

namespace {

// The most read from a stream at once; a mix of 5000 frames takes reads of 2048, 2048 and 904.
const qint64 kStreamScratchFrames = 2048;

} // namespace

KVMixerVoice::KVMixerVoice(std::shared_ptr<KVSoundClip> clip, qint64 startFrame, int passes)
    : m_clip(std::move(clip))
{
    m_position.store(std::max<qint64>(0, startFrame), std::memory_order_relaxed);
    setPasses(passes);
}

KVMixerVoice::KVMixerVoice(std::shared_ptr<KVSoundStream> stream)
    : m_stream(std::move(stream))
    , m_scratch(size_t(kStreamScratchFrames * m_stream->format().channels))
{
}

KVMixerVoice::~KVMixerVoice() = default;

// Stores the passes left after the current one: 3 becomes 2, both 0 and 1 become 0, and any
// negative number becomes -1, which is never counted down.
void KVMixerVoice::setPasses(int passes)
{
    const int left = passes < 0 ? -1 : std::max(passes, 1) - 1;
    if (m_stream)
        m_stream->setPassesLeft(left);
    else
        m_passesLeft.store(left, std::memory_order_release);
}

// Holds one pending target, so a later seek replaces one not yet taken. A stream ignores it.
void KVMixerVoice::seek(qint64 frame)
{
    if (m_clip)
        m_seekTo.store(std::max<qint64>(0, frame), std::memory_order_release);
}

void KVMixerVoice::stop()
{
    m_stop.store(true, std::memory_order_release);
}

void KVMixerVoice::endForLostOutput()
{
    m_lost.store(true, std::memory_order_release);
    End none = End::None;
    m_end.compare_exchange_strong(none, End::OutputLost);
}

// A pending seek is reported as if already done, so the position does not jump back until the next
// mix. A stream's count runs on over its passes and is folded into one: 100000 frames consumed
// with a pass of 48000 gives 4000. While the pass length is unknown, the plain count is returned.
qint64 KVMixerVoice::position() const
{
    const qint64 seek = m_seekTo.load(std::memory_order_acquire);
    if (seek >= 0)
        return seek;
    if (m_clip)
        return m_position.load(std::memory_order_acquire);
    const qint64 consumed = m_consumed.load(std::memory_order_acquire);
    const qint64 pass = m_stream->passFrames();
    return pass > 0 ? consumed % pass : consumed;
}

// For a clip, -1 until it is complete, since the frames available still grow.
qint64 KVMixerVoice::length() const
{
    if (m_clip)
        return m_clip->isComplete() ? m_clip->available() : -1;
    return m_stream->passFrames();
}

void KVMixerVoice::finish(End end, bool *changed)
{
    // Exchanged only against None, so an end recorded earlier, from either side, is not
    // overwritten.
    End none = End::None;
    m_end.compare_exchange_strong(none, end);
    *changed = true;
}

bool KVMixerVoice::mixInto(float *out, qint64 frames, int channels, bool *changed)
{
    if (m_lost.load(std::memory_order_acquire)) {
        *changed = true;
        return false;
    }
    if (m_stop.load(std::memory_order_acquire)) {
        finish(End::Stopped, changed);
        return false;
    }
    if (m_clip) {
        // Taken and cleared in one step, so that each seek is applied once. This comes before the
        // pause check, so a paused voice moves too.
        const qint64 seek = m_seekTo.exchange(-1, std::memory_order_acq_rel);
        if (seek >= 0) {
            // While the clip still decodes, the target may lie past what is there, up to its
            // greatest length; the voice is then silent until the decoder reaches it.
            const qint64 length = m_clip->isComplete() ? m_clip->available() : m_clip->maxFrames();
            m_position.store(std::min(seek, length), std::memory_order_release);
            m_fraction = 0.0;
        }
    }
    if (isPaused())
        return true;
    const float gain = volume();
    if (m_stream) {
        mixStream(out, frames, channels, gain, changed);
    } else {
        const double rate = m_rate.load(std::memory_order_relaxed);
        if (rate == 1.0)
            mixClip(out, frames, channels, gain, changed);
        else
            mixClipAtRate(out, frames, channels, gain, rate, changed);
    }
    return m_end.load(std::memory_order_acquire) == End::None;
}

void KVMixerVoice::mixClip(float *out, qint64 frames, int channels, float gain, bool *changed)
{
    qint64 position = m_position.load(std::memory_order_relaxed);
    qint64 done = 0;
    while (done < frames) {
        qint64 available = m_clip->available();
        if (position >= available) {
            if (!m_clip->isComplete())
                break; // the decoder is behind: silent until it catches up
            // Read again after isComplete(): the decoder may have added its last frames and
            // finished since the first look, and without this the tail would be cut.
            available = m_clip->available();
            if (position < available)
                continue;
            const int passes = m_passesLeft.load(std::memory_order_acquire);
            // An empty clip must not start another pass, or the loop would never advance.
            if (passes != 0 && available > 0) {
                if (passes > 0)
                    m_passesLeft.store(passes - 1, std::memory_order_release);
                position = 0;
                continue;
            }
            // A clip that failed after giving some frames counts as played.
            finish(m_clip->hasFailed() && available == 0 ? End::Failed : End::Played, changed);
            break;
        }
        qint64 run = 0;
        // `run` is how many frames lie in one piece from here; the loop asks again for the next
        // piece.
        const float *source = m_clip->framesAt(position, &run);
        run = std::min(run, frames - done);
        float *target = out + done * channels;
        const qint64 samples = run * channels;
        for (qint64 i = 0; i < samples; ++i)
            target[i] += source[i] * gain;
        position += run;
        done += run;
    }
    m_position.store(position, std::memory_order_release);
    if (done > 0) {
        m_rendered.fetch_add(done, std::memory_order_acq_rel);
        // Reports the start of playing once, and only when frames were really mixed, not while
        // waiting for the decoder.
        if (m_tellPlaying.exchange(false, std::memory_order_acq_rel))
            *changed = true;
    }
}

// Steps through the clip by `rate` and blends neighbouring frames linearly; m_fraction keeps the
// part between two frames from one call to the next. At a rate of 1.5 from frame 10, the output is
// frame 10, the mean of 11 and 12, then frame 13.
void KVMixerVoice::mixClipAtRate(float *out, qint64 frames, int channels, float gain, double rate, bool *changed)
{
    qint64 position = m_position.load(std::memory_order_relaxed);
    qint64 done = 0;
    while (done < frames) {
        const qint64 available = m_clip->available();
        // Blending also needs the frame after this one, so it waits for the decoder one frame
        // sooner than mixClip() does.
        if (position + 1 >= available) {
            const bool complete = m_clip->isComplete() && m_clip->available() == available;
            if (!complete)
                break;
            if (position >= available || available < 2) {
                const int passes = m_passesLeft.load(std::memory_order_acquire);
                if (passes != 0 && available > 0) {
                    if (passes > 0)
                        m_passesLeft.store(passes - 1, std::memory_order_release);
                    position = 0;
                    m_fraction = 0.0;
                    continue;
                }
                finish(m_clip->hasFailed() && available == 0 ? End::Failed : End::Played, changed);
                break;
            }
        }
        qint64 run = 0;
        const float *first = m_clip->framesAt(position, &run);
        const float *second = first;
        if (position + 1 < available) {
            qint64 next = 0;
            // At the end of a piece the next frame lies in another one and has to be asked for.
            // The last frame of a complete clip has no next and is blended with itself.
            second = run > 1 ? first + channels : m_clip->framesAt(position + 1, &next);
        }
        const float weight = float(m_fraction);
        float *target = out + done * channels;
        for (int c = 0; c < channels; ++c)
            target[c] += (first[c] * (1.0f - weight) + second[c] * weight) * gain;
        ++done;
        m_fraction += rate;
        const double whole = std::floor(m_fraction);
        position += qint64(whole);
        m_fraction -= whole;
    }
    m_position.store(position, std::memory_order_release);
    if (done > 0) {
        m_rendered.fetch_add(done, std::memory_order_acq_rel);
        if (m_tellPlaying.exchange(false, std::memory_order_acq_rel))
            *changed = true;
    }
}

void KVMixerVoice::mixStream(float *out, qint64 frames, int channels, float gain, bool *changed)
{
    qint64 done = 0;
    while (done < frames) {
        const qint64 wanted = std::min(frames - done, kStreamScratchFrames);
        const qint64 got = m_stream->read(m_scratch.data(), wanted);
        float *target = out + done * channels;
        const qint64 samples = got * channels;
        for (qint64 i = 0; i < samples; ++i)
            target[i] += m_scratch[size_t(i)] * gain;
        done += got;
        // Counted over all passes, for position() and for telling a failure without sound from one
        // after some.
        m_consumed.fetch_add(got, std::memory_order_acq_rel);
        // A short read means that the ring is empty. Unless the stream is finished, the decoder is
        // only behind: the rest of this mix gets nothing from this voice, and the next call tries
        // again.
        if (got < wanted) {
            if (m_stream->isFinished())
                finish(m_stream->hasFailed() && m_consumed.load() == 0 ? End::Failed : End::Played, changed);
            break;
        }
    }
    if (done > 0) {
        m_rendered.fetch_add(done, std::memory_order_acq_rel);
        if (m_tellPlaying.exchange(false, std::memory_order_acq_rel))
            *changed = true;
    }
}
