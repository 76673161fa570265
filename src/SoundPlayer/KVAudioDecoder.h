#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Decodes one sound file, or bytes in memory, to interleaved float PCM at a
// given rate and channel count, with FFmpeg's libraries. The encoder's delay
// and padding are trimmed, so that a file looped end to start plays without
// a gap. Not thread-safe: one thread uses a decoder at a time.
class KVAudioDecoder
{
public:
    struct Format
    {
        int rate = 48000;
        int channels = 2;
        bool operator==(const Format &other) const { return rate == other.rate && channels == other.channels; }
    };

    KVAudioDecoder();
    ~KVAudioDecoder();
    KVAudioDecoder(const KVAudioDecoder &) = delete;
    KVAudioDecoder &operator=(const KVAudioDecoder &) = delete;

    // A local file. False with errorString() when it has no audio to decode.
    bool open(const QString &path, Format format);
    // The same from bytes in memory, read through a reader of our own.
    bool openMemory(const QByteArray &bytes, Format format);

    // FFmpeg's reason for the last failure.
    QString errorString() const;
    Format format() const;
    // The length the file announces, in frames of the output format; -1 when it says none.
    qint64 announcedFrames() const;

    // Decodes up to maxFrames frames into out (maxFrames × channels floats).
    // Returns the frames written: fewer only at the end, 0 past it, -1 on an
    // error (errorString()).
    qint64 read(float *out, qint64 maxFrames);
    // Back to the first frame, for another pass.
    bool rewind();

    // Whether the file at the URL (a local path or a URL) has a picture
    // track: a video stream that is not an attached picture. Nothing when
    // that is not known within the time.
    static std::optional<bool> hasPictureTrack(const QString &url, int timeoutMs);

private:
    // Opens the input set up by open() or openMemory().
    bool start();

    struct Private;
    std::unique_ptr<Private> d;
};
