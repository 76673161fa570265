// The sound program's decoder: the input is the bytes of a sound file,
// decoded from memory to 48 kHz stereo, up to 30 s of it (what a clip held
// in memory may come to), then once more after a rewind. A read never gives
// more frames than asked for, and past the end only nothing.
#include "KVFuzz.h"

#include "KVAudioDecoder.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr qint64 kMaxFrames = 30 * 48000;
constexpr qint64 kPiece = 4096;

// Frames read up to the cap; -1 after a failed read.
qint64 readAll(KVAudioDecoder &decoder, std::vector<float> &buffer)
{
    qint64 total = 0;
    while (total < kMaxFrames) {
        const qint64 got = decoder.read(buffer.data(), kPiece);
        if (got < 0)
            return -1;
        if (got > kPiece)
            KVFuzz::fail(QStringLiteral("a read gave %1 frames for %2").arg(got).arg(kPiece));
        if (got == 0) {
            if (decoder.read(buffer.data(), kPiece) != 0)
                KVFuzz::fail(QStringLiteral("a read past the end gave frames"));
            break;
        }
        total += got;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KVFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    KVAudioDecoder decoder;
    if (!decoder.openMemory(bytes, {48000, 2})) {
        if (decoder.errorString().isEmpty())
            KVFuzz::fail(QStringLiteral("open failed without a reason"));
        return 0;
    }
    std::vector<float> buffer(static_cast<size_t>(kPiece) * 2);
    readAll(decoder, buffer);
    if (decoder.rewind())
        readAll(decoder, buffer);
    return 0;
}
