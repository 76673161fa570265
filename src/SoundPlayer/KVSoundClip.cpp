/*
 * Holds decoded sound in fixed-size chunks that are allocated as append() reaches them and do not
 * move until the clip is destroyed. The writer copies samples first and publishes them through
 * m_available, so readers can use framesAt() without a lock while the clip still grows. append()
 * expects one writer at a time; finish() or fail() marks the end.
 */
#include "KVSoundClip.h"

#include <algorithm>
#include <cstring>

KVSoundClip::KVSoundClip(KVAudioDecoder::Format format, qint64 maxFrames)
    : m_format(format)
    , m_maxFrames(std::max<qint64>(0, maxFrames))
    , m_chunkCount((m_maxFrames + kChunkFrames - 1) / kChunkFrames)
    , m_chunks(new std::atomic<float *>[size_t(std::max<qint64>(1, m_chunkCount))])
{
    for (qint64 i = 0; i < std::max<qint64>(1, m_chunkCount); ++i)
        m_chunks[size_t(i)].store(nullptr, std::memory_order_relaxed);
}

KVSoundClip::~KVSoundClip()
{
    for (qint64 i = 0; i < m_chunkCount; ++i)
        delete[] m_chunks[size_t(i)].load(std::memory_order_relaxed);
}

QString KVSoundClip::errorString() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

qint64 KVSoundClip::sizeBytes() const
{
    qint64 chunks = 0;
    for (qint64 i = 0; i < m_chunkCount; ++i) {
        if (m_chunks[size_t(i)].load(std::memory_order_relaxed))
            ++chunks;
    }
    return chunks * kChunkFrames * m_format.channels * qint64(sizeof(float)) + qint64(sizeof(*this));
}

const float *KVSoundClip::framesAt(qint64 frame, qint64 *count) const
{
    // The index is not checked, so the frame must fall within the slots. A run stops at its
    // chunk's end: were chunks 1000 frames long with 2500 available, frame 1900 would give 100
    // frames, and the caller asks again at 2000.
    const qint64 chunk = frame / kChunkFrames;
    const qint64 offset = frame % kChunkFrames;
    const qint64 end = std::min(available(), (chunk + 1) * kChunkFrames);
    *count = std::max<qint64>(0, end - frame);
    const float *data = m_chunks[size_t(chunk)].load(std::memory_order_acquire);
    return data + offset * m_format.channels;
}

bool KVSoundClip::append(const float *frames, qint64 count)
{
    qint64 at = m_available.load(std::memory_order_relaxed);
    const int channels = m_format.channels;
    while (count > 0 && at < m_maxFrames) {
        const qint64 chunk = at / kChunkFrames;
        const qint64 offset = at % kChunkFrames;
        float *data = m_chunks[size_t(chunk)].load(std::memory_order_relaxed);
        if (!data) {
            data = new float[size_t(kChunkFrames * channels)];
            m_chunks[size_t(chunk)].store(data, std::memory_order_release);
        }
        const qint64 room = std::min(kChunkFrames - offset, m_maxFrames - at);
        const qint64 taken = std::min(room, count);
        std::memcpy(data + offset * channels, frames, size_t(taken * channels) * sizeof(float));
        frames += taken * channels;
        count -= taken;
        at += taken;
        // Stored after the copy, with release order, so a reader that acquires the new count also
        // sees the samples and the chunk's pointer.
        m_available.store(at, std::memory_order_release);
    }
    // False means the clip is full and the remaining frames were dropped.
    return count == 0;
}

void KVSoundClip::finish()
{
    m_complete.store(true, std::memory_order_release);
}

void KVSoundClip::fail(const QString &error)
{
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_error = error;
    }
    // The error text is in place before the flags, and m_complete comes last: whoever acquires it
    // as true also finds m_failed set.
    m_failed.store(true, std::memory_order_release);
    m_complete.store(true, std::memory_order_release);
}
