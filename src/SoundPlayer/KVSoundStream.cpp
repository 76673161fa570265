/*
 * Passes decoded frames through a ring of floats from one filling thread to one reading thread
 * without a lock. fill() decodes a block into a scratch buffer and copies it in, read() copies
 * frames out, and each side publishes its own running count only after its copy is done. The
 * difference of the two counts is what is queued, and a count modulo the capacity is the place in
 * the ring. The mutex guards the error text alone.
 */
#include "KVSoundStream.h"

#include <algorithm>
#include <cstring>

namespace {

const qint64 kScratchFrames = 4096;

} // namespace

// The ring holds at least one scratch block, or fill() would never find room. The pass under way
// is not counted as left: 3 passes store 2, 0 is taken as 1 and stores 0, and a negative number
// stores -1 for endless.
KVSoundStream::KVSoundStream(std::unique_ptr<KVAudioDecoder> decoder, qint64 ringFrames, int passes)
    : m_decoder(std::move(decoder))
    , m_format(m_decoder->format())
    , m_capacity(std::max<qint64>(kScratchFrames, ringFrames))
    , m_ring(size_t(m_capacity * m_format.channels))
    , m_scratch(size_t(kScratchFrames * m_format.channels))
    , m_passesLeft(passes < 0 ? -1 : std::max(passes, 1) - 1)
{
}

KVSoundStream::~KVSoundStream() = default;

QString KVSoundStream::errorString() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

qint64 KVSoundStream::queued() const
{
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
}

qint64 KVSoundStream::freeFrames() const
{
    return m_capacity - queued();
}

bool KVSoundStream::isFinished() const
{
    // The flag is read first: it is set after the last frames are published, so an empty ring seen
    // after it stays empty.
    return m_decoderDone.load(std::memory_order_acquire) && queued() == 0;
}

qint64 KVSoundStream::read(float *out, qint64 count)
{
    const int channels = m_format.channels;
    const qint64 readAt = m_read.load(std::memory_order_relaxed);
    const qint64 taken = std::min(count, m_written.load(std::memory_order_acquire) - readAt);
    qint64 done = 0;
    while (done < taken) {
        const qint64 at = (readAt + done) % m_capacity;
        // A copy stops at the ring's end and goes on at its start: with a capacity of 10000, 3000
        // frames from place 9000 go as 1000 and then 2000.
        const qint64 run = std::min(taken - done, m_capacity - at);
        std::memcpy(out + done * channels, m_ring.data() + at * channels, size_t(run * channels) * sizeof(float));
        done += run;
    }
    m_read.store(readAt + taken, std::memory_order_release);
    return taken;
}

bool KVSoundStream::fill()
{
    if (m_decoderDone.load(std::memory_order_relaxed))
        return false;
    const int channels = m_format.channels;
    // Decodes only when a whole block fits, so that a block never overwrites unread frames.
    while (freeFrames() >= kScratchFrames) {
        const qint64 got = m_decoder->read(m_scratch.data(), kScratchFrames);
        if (got < 0) {
            {
                std::lock_guard<std::mutex> lock(m_errorMutex);
                m_error = m_decoder->errorString();
            }
            // The text is stored before the flags, so a reader that sees the failure finds its
            // reason. Frames already queued can still be read.
            m_failed.store(true, std::memory_order_release);
            m_decoderDone.store(true, std::memory_order_release);
            return false;
        }
        if (got == 0) {
            // Only the first pass sets the length.
            if (m_passFrames.load(std::memory_order_relaxed) < 0)
                m_passFrames.store(m_decodedThisPass, std::memory_order_release);
            const int left = m_passesLeft.load(std::memory_order_acquire);
            // An empty sound would loop without end.
            if (left == 0 || m_decodedThisPass == 0 || !m_decoder->rewind()) {
                m_decoderDone.store(true, std::memory_order_release);
                return false;
            }
            if (left > 0)
                m_passesLeft.store(left - 1, std::memory_order_release);
            m_decodedThisPass = 0;
            continue;
        }
        m_decodedThisPass += got;
        const qint64 writeAt = m_written.load(std::memory_order_relaxed);
        qint64 done = 0;
        while (done < got) {
            const qint64 at = (writeAt + done) % m_capacity;
            const qint64 run = std::min(got - done, m_capacity - at);
            std::memcpy(m_ring.data() + at * channels, m_scratch.data() + done * channels,
                        size_t(run * channels) * sizeof(float));
            done += run;
        }
        m_written.store(writeAt + got, std::memory_order_release);
    }
    return true;
}
