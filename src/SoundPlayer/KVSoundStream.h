#pragma once

#include "KVAudioDecoder.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A long sound played as it is decoded: the decoding thread keeps a ring of
// frames ahead of the one mixer that reads it, so that the file is never
// held whole in memory. One writer (fill), one reader (read).
class KVSoundStream
{
public:
    KVSoundStream(std::unique_ptr<KVAudioDecoder> decoder, qint64 ringFrames, int passes);
    ~KVSoundStream();
    KVSoundStream(const KVSoundStream &) = delete;
    KVSoundStream &operator=(const KVSoundStream &) = delete;

    KVAudioDecoder::Format format() const { return m_format; }

    // The reader's side: up to count frames out of the ring; fewer when the
    // decoder is behind or at the end.
    qint64 read(float *out, qint64 count);
    // Nothing more will come: the last pass was decoded and read.
    bool isFinished() const;
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }
    QString errorString() const;
    // Frames of one pass, once the first pass has been decoded; -1 before.
    qint64 passFrames() const { return m_passFrames.load(std::memory_order_acquire); }
    // Passes still to come after the one decoding (-1 endless).
    void setPassesLeft(int passes) { m_passesLeft.store(passes, std::memory_order_release); }

    // The decoding thread's side: decodes until the ring is full or the
    // sound ends. False once it has nothing more to do.
    bool fill();
    qint64 freeFrames() const;

private:
    qint64 queued() const;

    std::unique_ptr<KVAudioDecoder> m_decoder;
    const KVAudioDecoder::Format m_format;
    const qint64 m_capacity;
    std::vector<float> m_ring;
    std::vector<float> m_scratch;
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_read{0};
    std::atomic<int> m_passesLeft;
    std::atomic<qint64> m_passFrames{-1};
    qint64 m_decodedThisPass = 0;
    std::atomic<bool> m_decoderDone{false};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_errorMutex;
    QString m_error;
};
