#pragma once

#include "KVAudioDecoder.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// A sound decoded into memory, as interleaved float frames of one format.
// One thread decodes into it (append, finish) while mixers read what is
// there: the frames are kept in chunks that never move, so a reader needs
// no lock. Frames below available() are final.
class KVSoundClip
{
public:
    // Frames per chunk.
    static const qint64 kChunkFrames = 16384;

    KVSoundClip(KVAudioDecoder::Format format, qint64 maxFrames);
    ~KVSoundClip();
    KVSoundClip(const KVSoundClip &) = delete;
    KVSoundClip &operator=(const KVSoundClip &) = delete;

    KVAudioDecoder::Format format() const { return m_format; }
    qint64 maxFrames() const { return m_maxFrames; }

    qint64 available() const { return m_available.load(std::memory_order_acquire); }
    // All frames are there: available() is the clip's length.
    bool isComplete() const { return m_complete.load(std::memory_order_acquire); }
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }
    QString errorString() const;
    // Bytes held.
    qint64 sizeBytes() const;

    // Where frame `frame` (below available()) is, and how many frames follow
    // it in the same chunk.
    const float *framesAt(qint64 frame, qint64 *count) const;

    // The decoding thread's side. Frames past maxFrames are dropped; append
    // returns false then.
    bool append(const float *frames, qint64 count);
    void finish();
    void fail(const QString &error);

private:
    const KVAudioDecoder::Format m_format;
    const qint64 m_maxFrames;
    const qint64 m_chunkCount;
    std::unique_ptr<std::atomic<float *>[]> m_chunks;
    std::atomic<qint64> m_available{0};
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_errorMutex;
    QString m_error;
};
