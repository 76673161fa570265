/*
 * Decodes the audio of a file or of bytes in memory with FFmpeg into interleaved floats at the
 * rate and channel count asked for. read() pulls: whenever pending is used up it calls step(),
 * which feeds packets to the decoder, sends decoded frames through the resampler slice by slice
 * and collects the output in pending. At the end, decoder and resampler are emptied in that order.
 * rewind() seeks to the first packet and starts a fresh decoder, or opens the input again where
 * that fails. Separately, hasPictureTrack() looks for a real video stream within a time limit.
 */
#include "KVAudioDecoder.h"

#include <QFile>
#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// Output frames made from one slice of a decoded frame at most: a frame is
// fed to the resampler in slices, so that what one read() holds stays small
// whatever a frame or the rates are.
constexpr int kSliceFrames = 8192;
// Reader buffer of the in-memory input.
constexpr int kIoBufferSize = 32768;
// Failed reads or decodes in a row after which the input counts as broken.
constexpr int kMaxFailuresInRow = 1000;
// Below any real sound.
constexpr int kMinSourceRate = 1000;

// Far above any real sound, and low enough that the resampler's filter for
// it stays a few MB.
int maxSourceRate(int outputRate)
{
    // At 48000 Hz output the limit is 1536000; at 8000 Hz the product is just 256000, so the fixed
    // 768000 applies.
    return std::max(32 * outputRate, 768000);
}

bool usableSourceRate(int rate, int outputRate)
{
    return rate >= kMinSourceRate && rate <= maxSourceRate(outputRate);
}

void quietLog()
{
    // The level belongs to the whole process, not to one decoder, so setting it once is enough,
    // whichever thread comes first.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Writes a general text even for a code it does not know, so the message is not left empty.
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QByteArray fileUrl(const QString &path)
{
    // The prefix keeps a colon in a file name from naming a protocol.
    return "file:" + QFile::encodeName(path);
}

bool isMovFamily(const AVFormatContext *fmt)
{
    // The demuxer's name is a list such as "mov,mp4,m4a", so it is searched rather than compared.
    return fmt->iformat && fmt->iformat->name && std::strstr(fmt->iformat->name, "mov") != nullptr;
}

// The channel layout swr is given: an unspecified order as the default
// layout of that many channels.
AVChannelLayout usableLayout(const AVChannelLayout &layout)
{
    // Starts zeroed because av_channel_layout_copy() first releases what the target holds. The
    // caller owns the result and has to uninit it.
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
        av_channel_layout_default(&result, layout.nb_channels);
    else if (av_channel_layout_copy(&result, &layout) < 0)
        av_channel_layout_default(&result, layout.nb_channels);
    return result;
}

struct Deadline
{
    // In microseconds on the clock of av_gettime_relative(), which does not jump when the system
    // time is set.
    int64_t end = 0;
    // Stays set, so that the caller can tell a time-out from any other failure afterwards.
    bool passed = false;
};

// FFmpeg calls this while it waits; a result other than 0 makes it give up the operation.
int interruptAtDeadline(void *opaque)
{
    auto *deadline = static_cast<Deadline *>(opaque);
    if (!deadline->passed && av_gettime_relative() >= deadline->end)
        deadline->passed = true;
    return deadline->passed ? 1 : 0;
}

} // namespace

struct KVAudioDecoder::Private
{
    Format format;
    QString error;

    // Where the input comes from, for a reopen.
    QString path;
    // Kept as long as the input is open, since readMemory() copies from it.
    QByteArray bytes;
    bool fromMemory = false;
    qint64 memoryPos = 0;

    AVFormatContext *fmt = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    // The length in frames of the output rate, as the input states it, or -1 if it does not.
    // Nothing is decoded for it, so read() may deliver another number.
    qint64 announced = -1;

    // The input swr is set up for.
    int swrRate = 0;
    int swrSampleFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout swrLayout{};

    // Converted frames not handed out yet (interleaved floats).
    std::vector<float> pending;
    // Counted in floats, not frames: after 100 stereo frames it stands at 200.
    size_t pendingOffset = 0;

    bool haveFrame = false;
    // Counted in source frames, whatever the sample format or the number of channels.
    int frameOffset = 0;
    // Source frames to keep (the end trim), -1 for all; frames given so far.
    qint64 keepFrames = -1;
    qint64 consumed = 0;

    // Set as the end moves along: no more packets, no more frames, nothing left in the resampler.
    // The end trim can set the second without the first.
    bool inputDone = false;
    bool decoderDone = false;
    bool resamplerDone = false;
    // Once set, read() keeps returning -1 until closeDecoder() clears it, by way of a rewind or a
    // new open.
    bool failed = false;
    int failuresInRow = 0;

    // The first packet of the stream, where rewind() goes back to.
    bool sawPacket = false;
    int64_t firstDts = AV_NOPTS_VALUE;
    int64_t firstPos = -1;
    // Set after a seek, so that feedDecoder() compares the next packet of the stream with the
    // first one.
    bool checkFirstPacket = false;

    ~Private() { close(); }

    // Works on a half opened input too, as the FFmpeg functions accept null pointers. The path,
    // the bytes, the format and the error stay, which reopen() and errorString() rely on.
    void close()
    {
        closeDecoder();
        av_packet_free(&packet);
        av_frame_free(&frame);
        avformat_close_input(&fmt);
        if (io) {
            // avformat_close_input() leaves an input of our own alone. The buffer is freed through
            // io because FFmpeg may have replaced the one it was given.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        stream = -1;
        announced = -1;
        keepFrames = -1;
    }

    // Takes everything back to the start of a pass but leaves the input open. keepFrames stays, as
    // it belongs to the input; consumed returns to 0, so the end is trimmed again on the next
    // pass.
    void closeDecoder()
    {
        avcodec_free_context(&codec);
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        swrRate = 0;
        swrSampleFormat = AV_SAMPLE_FMT_NONE;
        if (frame)
            av_frame_unref(frame);
        pending.clear();
        pendingOffset = 0;
        haveFrame = false;
        frameOffset = 0;
        consumed = 0;
        inputDone = false;
        decoderDone = false;
        resamplerDone = false;
        failed = false;
        failuresInRow = 0;
    }

    // Returns false so that callers can store the reason and leave in one statement.
    bool fail(const QString &reason)
    {
        error = reason;
        return false;
    }

    static int readMemory(void *opaque, uint8_t *buffer, int size)
    {
        auto *d = static_cast<Private *>(opaque);
        const qint64 left = d->bytes.size() - d->memoryPos;
        // The end has to be reported as AVERROR_EOF, not as 0 bytes. A position behind the end,
        // which seekMemory() allows, ends up here as well.
        if (left <= 0 || size <= 0)
            return AVERROR_EOF;
        const int count = static_cast<int>(std::min<qint64>(left, size));
        std::memcpy(buffer, d->bytes.constData() + d->memoryPos, static_cast<size_t>(count));
        d->memoryPos += count;
        return count;
    }

    static int64_t seekMemory(void *opaque, int64_t offset, int whence)
    {
        auto *d = static_cast<Private *>(opaque);
        const int64_t size = d->bytes.size();
        int64_t base = 0;
        // FFmpeg may add the force flag to the mode, so it is masked out. AVSEEK_SIZE only asks
        // for the length and moves nothing.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = d->memoryPos;
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // Checked before the sum is used, so that it cannot overflow. With 100 bytes, -30 from the
        // end gives 70, while -101 is refused.
        if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
            return AVERROR(EINVAL);
        d->memoryPos = base + offset;
        return d->memoryPos;
    }

    // Opens the input again from the start: the file, or the bytes.
    bool openInput()
    {
        // Needs format to be set, as the rate checks use it. A failure can leave the input half
        // open; start() and reopen() then call close().
        quietLog();
        close();
        error.clear();
        fmt = avformat_alloc_context();
        if (!fmt)
            return fail(ffmpegError(AVERROR(ENOMEM)));
        AVDictionary *options = nullptr;
        QByteArray url;
        if (fromMemory) {
            memoryPos = 0;
            auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
            if (buffer)
                io = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Private::readMemory, nullptr,
                                        &Private::seekMemory);
            // Without a context the buffer still belongs to us; av_free() also takes the null of a
            // failed allocation.
            if (!io) {
                av_free(buffer);
                avformat_free_context(fmt);
                fmt = nullptr;
                return fail(ffmpegError(AVERROR(ENOMEM)));
            }
            fmt->pb = io;
            fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
            // No protocol at all: nothing the bytes name is opened.
            av_dict_set(&options, "protocol_whitelist", "", 0);
        } else {
            url = fileUrl(path);
            av_dict_set(&options, "protocol_whitelist", "file", 0);
        }
        int result = avformat_open_input(&fmt, url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (result < 0)
            return fail(ffmpegError(result)); // fmt is freed
        result = avformat_find_stream_info(fmt, nullptr);
        if (result < 0)
            return fail(ffmpegError(result));

        const AVCodec *decoder = nullptr;
        // Asking for the decoder as well makes FFmpeg tell a missing audio stream from one it
        // cannot decode.
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream == AVERROR_STREAM_NOT_FOUND)
            return fail(QStringLiteral("no audio stream"));
        if (stream == AVERROR_DECODER_NOT_FOUND)
            return fail(QStringLiteral("no decoder for the audio stream"));
        if (stream < 0)
            return fail(ffmpegError(stream));
        // Lets the demuxer skip the other streams. It need not do so, which is why feedDecoder()
        // still checks the index.
        for (unsigned int i = 0; i < fmt->nb_streams; ++i)
            fmt->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

        // A rate of 0 is not known yet and passes here; prepareResampler() checks the rate of each
        // new kind of frame.
        const int sourceRate = fmt->streams[stream]->codecpar->sample_rate;
        if (sourceRate > 0 && !usableSourceRate(sourceRate, format.rate))
            return fail(QStringLiteral("unsupported sample rate %1 Hz").arg(sourceRate));

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            return fail(ffmpegError(AVERROR(ENOMEM)));
        if (!openDecoder())
            return false;

        const AVStream *st = fmt->streams[stream];
        // A duration of 441000 in units of 1/44100 s is 10 s, so 480000 frames at 48000 Hz. The
        // container's own duration is used only if the stream has none.
        const AVRational outBase{1, format.rate};
        if (st->duration > 0 && st->time_base.num > 0 && st->time_base.den > 0)
            announced = av_rescale_q(st->duration, st->time_base, outBase);
        else if (fmt->duration > 0)
            announced = av_rescale_q(fmt->duration, AV_TIME_BASE_Q, outBase);
        // The decoder drops the encoder's delay itself (skip samples side
        // data, edit lists); the end padding of a track of the mov family is
        // left to us: the track's duration is exact, cut what goes past it.
        if (isMovFamily(fmt) && st->duration > 0 && sourceRate > 0 && st->time_base.num > 0
            && st->time_base.den > 0)
            keepFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, sourceRate});
        // Probing has read ahead, but av_read_frame() still hands those packets out from the first
        // one, so the stream counts as unread.
        sawPacket = false;
        firstDts = AV_NOPTS_VALUE;
        firstPos = -1;
        checkFirstPacket = false;
        return true;
    }

    bool openDecoder()
    {
        // Allows a call on an input that is already open, as rewind() makes to start another pass.
        closeDecoder();
        const AVStream *st = fmt->streams[stream];
        const AVCodec *decoder = avcodec_find_decoder(st->codecpar->codec_id);
        if (!decoder)
            return fail(QStringLiteral("no decoder for the audio stream"));
        codec = avcodec_alloc_context3(decoder);
        if (!codec)
            return fail(ffmpegError(AVERROR(ENOMEM)));
        int result = avcodec_parameters_to_context(codec, st->codecpar);
        if (result < 0)
            return fail(ffmpegError(result));
        // Tells the decoder the unit of the packets' timestamps.
        codec->pkt_timebase = st->time_base;
        codec->thread_count = 1;
        result = avcodec_open2(codec, decoder, nullptr);
        if (result < 0)
            return fail(ffmpegError(result));
        return true;
    }

    // Sets swr up for the input of the frame, when it is not already.
    bool prepareResampler(const AVFrame *input)
    {
        // The input can change within a stream, so each frame is compared with the one swr was set
        // up for.
        if (swr && swrRate == input->sample_rate && swrSampleFormat == input->format
            && av_channel_layout_compare(&swrLayout, &input->ch_layout) == 0)
            return true;
        if (!usableSourceRate(input->sample_rate, format.rate))
            return fail(QStringLiteral("unsupported sample rate %1 Hz").arg(input->sample_rate));
        // What the old input left in the resampler comes first.
        if (swr && !drainResampler())
            return false;
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);

        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, format.channels);
        AVChannelLayout inLayout = usableLayout(input->ch_layout);
        int result = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, format.rate, &inLayout,
                                         static_cast<AVSampleFormat>(input->format), input->sample_rate, 0, nullptr);
        // A mono sound is as loud on each side as it was alone: front left
        // and right take it whole.
        if (result >= 0 && input->ch_layout.nb_channels == 1 && format.channels > 1) {
            // One gain per output channel for the single input channel: 1, 1 for stereo and 1, 1,
            // 0, 0, 0, 0 for six channels. It has to be set between the allocation and swr_init().
            std::vector<double> matrix(size_t(format.channels), 0.0);
            matrix[0] = 1.0;
            matrix[1] = 1.0;
            result = swr_set_matrix(swr, matrix.data(), 1);
        }
        if (result >= 0)
            result = swr_init(swr);
        if (result < 0 && inLayout.order != AV_CHANNEL_ORDER_UNSPEC) {
            // A layout swr cannot mix from: take the channels as they come.
            av_channel_layout_uninit(&inLayout);
            inLayout.order = AV_CHANNEL_ORDER_UNSPEC;
            inLayout.nb_channels = input->ch_layout.nb_channels;
            swr_free(&swr);
            result = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, format.rate, &inLayout,
                                         static_cast<AVSampleFormat>(input->format), input->sample_rate, 0,
                                         nullptr);
            if (result >= 0)
                result = swr_init(swr);
        }
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
        if (result < 0) {
            swr_free(&swr);
            return fail(QStringLiteral("cannot convert the sound: ") + ffmpegError(result));
        }
        // Keeps the layout of the frame, not the one put in its place for swr. Otherwise the
        // comparison at the top would fail for each such frame and set swr up again.
        if (av_channel_layout_copy(&swrLayout, &input->ch_layout) < 0)
            return fail(ffmpegError(AVERROR(ENOMEM)));
        swrRate = input->sample_rate;
        swrSampleFormat = input->format;
        return true;
    }

    // Appends what the resampler still holds to pending.
    bool drainResampler()
    {
        if (!swr)
            return true;
        // Without input swr gives out what it has buffered, until it makes 0 frames. It is not fed
        // again afterwards: either it is freed for a new setup or the sound is over.
        for (;;) {
            const size_t start = pending.size();
            pending.resize(start + static_cast<size_t>(kSliceFrames) * static_cast<size_t>(format.channels));
            uint8_t *out = reinterpret_cast<uint8_t *>(pending.data() + start);
            const int made = swr_convert(swr, &out, kSliceFrames, nullptr, 0);
            // The room was made for a full slice and is cut to what came: 100 stereo frames leave
            // 200 floats. A failure leaves none.
            pending.resize(start + static_cast<size_t>(std::max(made, 0)) * static_cast<size_t>(format.channels));
            if (made < 0)
                return fail(QStringLiteral("cannot convert the sound: ") + ffmpegError(made));
            if (made == 0)
                return true;
        }
    }

    // Converts the next slice of the current frame into pending.
    bool convertSlice()
    {
        int count = frame->nb_samples - frameOffset;
        // As many source frames as make about kSliceFrames output frames.
        const int64_t bySize = av_rescale(kSliceFrames, frame->sample_rate, format.rate);
        // From 8000 to 48000 Hz a slice is 1365 source frames, making about 8190. From 96000 to
        // 48000 Hz the size would be 16384, so the upper bound holds it at 8192. The lower bound
        // rules out an empty slice.
        count = static_cast<int>(std::min<int64_t>(count, std::clamp<int64_t>(bySize, 1, kSliceFrames)));
        if (keepFrames >= 0)
            count = static_cast<int>(std::min<qint64>(count, keepFrames - consumed));
        // The end trim leaves nothing of this frame, so it is given up without going to the
        // resampler.
        if (count <= 0) {
            dropFrame();
            return true;
        }
        const int channels = frame->ch_layout.nb_channels;
        const int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
        // Planar sound has a pointer for each channel, interleaved sound one for all.
        std::vector<const uint8_t *> in(planar ? static_cast<size_t>(channels) : 1);
        // At offset 100 with two channels of 2-byte samples, a planar pointer moves by 200 bytes
        // and an interleaved one by 400. extended_data also covers more channels than data has
        // room for.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = frame->extended_data[i]
                    + static_cast<size_t>(frameOffset) * static_cast<size_t>(bytesPerSample)
                          * static_cast<size_t>(planar ? 1 : channels);

        // An upper bound that includes what swr has buffered, so the whole output fits and none is
        // held back for lack of room.
        const int room = swr_get_out_samples(swr, count);
        if (room < 0)
            return fail(QStringLiteral("cannot convert the sound: ") + ffmpegError(room));
        const size_t start = pending.size();
        pending.resize(start + static_cast<size_t>(room) * static_cast<size_t>(format.channels));
        uint8_t *out = reinterpret_cast<uint8_t *>(pending.data() + start);
        const int made = swr_convert(swr, &out, room, in.data(), count);
        pending.resize(start + static_cast<size_t>(std::max(made, 0)) * static_cast<size_t>(format.channels));
        if (made < 0)
            return fail(QStringLiteral("cannot convert the sound: ") + ffmpegError(made));
        frameOffset += count;
        consumed += count;
        if (frameOffset >= frame->nb_samples)
            dropFrame();
        // With 1000 frames to keep and 960 consumed, a frame of 1024 gives a slice of 40 and the
        // rest is thrown away. The resampler is still drained after this.
        if (keepFrames >= 0 && consumed >= keepFrames) {
            // The rest is padding: no more decoding.
            dropFrame();
            decoderDone = true;
        }
        return true;
    }

    void dropFrame()
    {
        av_frame_unref(frame);
        haveFrame = false;
        frameOffset = 0;
    }

    bool usableFrame(const AVFrame *input) const
    {
        // Keeps out values the later steps divide by or compute addresses from. Whether the rate
        // is in range is decided in prepareResampler().
        return input->nb_samples > 0 && input->sample_rate > 0 && input->ch_layout.nb_channels > 0
               && input->ch_layout.nb_channels <= 64 && input->extended_data
               && av_get_bytes_per_sample(static_cast<AVSampleFormat>(input->format)) > 0;
    }

    // Gives the decoder the next packet of the stream, or the end.
    bool feedDecoder()
    {
        // A result of true means go on, not that the decoder got a packet; step() is simply called
        // again.
        const int result = av_read_frame(fmt, packet);
        // An input that has nothing yet is asked again, up to 999 times in a row. After that it is
        // treated like the end below.
        if (result == AVERROR(EAGAIN) && ++failuresInRow < kMaxFailuresInRow)
            return true;
        if (result < 0) {
            // The end, or as far as the input can be read: decode what came.
            inputDone = true;
            // The null packet makes the decoder give out the frames it still holds and then report
            // AVERROR_EOF.
            avcodec_send_packet(codec, nullptr);
            return true;
        }
        if (packet->stream_index != stream) {
            av_packet_unref(packet);
            return true;
        }
        if (!sawPacket) {
            sawPacket = true;
            firstDts = packet->dts;
            firstPos = packet->pos;
        } else if (checkFirstPacket) {
            checkFirstPacket = false;
            if (packet->dts != firstDts || packet->pos != firstPos) {
                // The seek missed the first packet: start over from the input.
                av_packet_unref(packet);
                // No packet of this pass has reached the decoder yet, so nothing is heard twice.
                // After success step() goes on with the new decoder.
                return reopen();
            }
        }
        checkFirstPacket = false;
        // The decoder has just asked for input in step(), so it has room for the packet.
        const int sent = avcodec_send_packet(codec, packet);
        // The decoder keeps its own reference; ours is released before the packet is filled again.
        av_packet_unref(packet);
        if (sent == AVERROR(ENOMEM))
            return fail(ffmpegError(sent));
        // A packet the decoder refuses is skipped.
        if (sent >= 0)
            failuresInRow = 0;
        return true;
    }

    // One step on: some frames in pending, or a state further. False on an error.
    bool step()
    {
        // A frame in hand comes first, because the next receive call would overwrite it.
        if (haveFrame)
            return convertSlice();
        if (!decoderDone) {
            const int result = avcodec_receive_frame(codec, frame);
            if (result == 0) {
                failuresInRow = 0;
                if (!usableFrame(frame)) {
                    av_frame_unref(frame);
                    return true;
                }
                // May add the rest of the old input to pending, which therefore lands before the
                // first slice of this frame.
                if (!prepareResampler(frame))
                    return false;
                haveFrame = true;
                frameOffset = 0;
                return true;
            }
            if (result == AVERROR_EOF) {
                decoderDone = true;
                return true;
            }
            if (result == AVERROR(EAGAIN)) {
                // Asking for more after the end of the input would never finish, so this counts as
                // the end of the decoder.
                if (inputDone) {
                    decoderDone = true;
                    return true;
                }
                return feedDecoder();
            }
            // Lack of memory ends the decoding at once; other errors do so only when 1000 come in
            // a row, with no good frame or accepted packet between them.
            if (result == AVERROR(ENOMEM) || ++failuresInRow >= kMaxFailuresInRow)
                return fail(ffmpegError(result));
            // A corrupt frame: skipped.
            return true;
        }
        if (!resamplerDone) {
            // The resampler is drained once, as the last step before atEnd() holds.
            resamplerDone = true;
            return drainResampler();
        }
        return true;
    }

    // Leaves pending out, so it means the end only when that is used up; read() asks in this
    // order.
    bool atEnd() const { return decoderDone && resamplerDone && !haveFrame; }

    bool reopen()
    {
        if (!openInput()) {
            // Leaves the decoder plainly closed after a failure. The error is kept, so that a
            // later read() still has a reason to give.
            close();
            return false;
        }
        return true;
    }
};

KVAudioDecoder::KVAudioDecoder()
    : d(std::make_unique<Private>())
{
}

KVAudioDecoder::~KVAudioDecoder() = default;

static bool usableFormat(const KVAudioDecoder::Format &format)
{
    // These bounds also keep the product in maxSourceRate() far below the limit of an int.
    return format.rate >= 8000 && format.rate <= 192000 && format.channels >= 1 && format.channels <= 8;
}

bool KVAudioDecoder::open(const QString &path, Format format)
{
    d->close();
    d->format = format;
    d->fromMemory = false;
    d->bytes.clear();
    d->path = path;
    return start();
}

bool KVAudioDecoder::openMemory(const QByteArray &bytes, Format format)
{
    // The old input goes before bytes is replaced, as its read callback copies from there.
    d->close();
    d->format = format;
    d->fromMemory = true;
    d->bytes = bytes;
    d->path.clear();
    return start();
}

bool KVAudioDecoder::start()
{
    // Checked before anything is opened, since the format is used for divisions and buffer sizes
    // later on.
    if (!usableFormat(d->format))
        return d->fail(QStringLiteral("unsupported output format"));
    if (!d->openInput()) {
        d->close();
        return false;
    }
    return true;
}

QString KVAudioDecoder::errorString() const
{
    return d->error;
}

KVAudioDecoder::Format KVAudioDecoder::format() const
{
    return d->format;
}

qint64 KVAudioDecoder::announcedFrames() const
{
    return d->announced;
}

// Returns the number of frames written, fewer than asked for only at the end and 0 once nothing is
// left. An error gives -1, even if this call had already written some frames.
qint64 KVAudioDecoder::read(float *out, qint64 maxFrames)
{
    if (!d->fmt || !d->codec) {
        if (d->error.isEmpty())
            d->error = QStringLiteral("not open");
        return -1;
    }
    if (d->failed)
        return -1;
    if (maxFrames <= 0 || !out)
        return 0;
    const size_t channels = static_cast<size_t>(d->format.channels);
    qint64 written = 0;
    while (written < maxFrames) {
        // With 1200 floats in pending, 200 of them handed out, stereo leaves 500 frames.
        const size_t available = (d->pending.size() - d->pendingOffset) / channels;
        if (available > 0) {
            const size_t count = std::min<size_t>(available, static_cast<size_t>(maxFrames - written));
            std::memcpy(out + static_cast<size_t>(written) * channels, d->pending.data() + d->pendingOffset,
                        count * channels * sizeof(float));
            d->pendingOffset += count * channels;
            written += static_cast<qint64>(count);
            continue;
        }
        // Reached only when all of it is handed out. clear() keeps the memory, so the next slice
        // can use it again.
        d->pending.clear();
        d->pendingOffset = 0;
        if (d->atEnd())
            break;
        // One step may add no frames at all, for example when it only feeds a packet, so the loop
        // checks again each time.
        if (!d->step() || !d->codec) {
            d->failed = true;
            if (d->error.isEmpty())
                d->error = QStringLiteral("cannot decode the sound");
            return -1;
        }
    }
    return written;
}

bool KVAudioDecoder::rewind()
{
    if (!d->fmt) {
        if (d->error.isEmpty())
            d->error = QStringLiteral("not open");
        return false;
    }
    // The input needs no seek here; a new decoder alone resets the state. After an error the way
    // leads on to the seek or the reopen.
    if (!d->sawPacket && !d->failed) {
        // Nothing read yet: already at the start.
        if (!d->openDecoder()) {
            d->close();
            return false;
        }
        return true;
    }
    bool sought = false;
    // The timestamp is preferred and the byte position stands in when there is none. With neither,
    // the input is opened again.
    if (d->firstDts != AV_NOPTS_VALUE)
        sought = av_seek_frame(d->fmt, d->stream, d->firstDts, AVSEEK_FLAG_BACKWARD) >= 0;
    else if (d->firstPos >= 0)
        sought = av_seek_frame(d->fmt, d->stream, d->firstPos, AVSEEK_FLAG_BYTE) >= 0;
    if (sought) {
        // A fresh decoder and resampler, as on the first pass.
        if (!d->openDecoder()) {
            d->close();
            return false;
        }
        // A seek that reports success may still land elsewhere, so feedDecoder() checks where it
        // went.
        d->checkFirstPacket = true;
        return true;
    }
    return d->reopen();
}

// Gives true or false when the input could be judged, and no value when time ran out or memory was
// short.
std::optional<bool> KVAudioDecoder::hasPictureTrack(const QString &url, int timeoutMs)
{
    quietLog();
    QByteArray target;
    const char *whitelist = "file";
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        target = url.toUtf8();
        // The web protocols need tcp and tls beneath them. File access is not on the list, so a
        // playlist from the web cannot lead to a local file.
        whitelist = "http,https,tcp,tls";
    } else if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString local = QUrl(url).toLocalFile();
        // A file URL that names no local path has no picture to offer.
        if (local.isEmpty())
            return false;
        target = fileUrl(local);
    } else {
        if (url.isEmpty())
            return false;
        target = fileUrl(url);
    }

    Deadline deadline;
    // Milliseconds to microseconds: 250 becomes 250000. A negative time counts as 0, so the
    // deadline passes at the first check.
    deadline.end = av_gettime_relative() + static_cast<int64_t>(std::max(timeoutMs, 0)) * 1000;
    AVFormatContext *fmt = avformat_alloc_context();
    if (!fmt)
        return std::nullopt;
    // Set before the open call, which may already block on the network; that is why the context is
    // allocated by hand.
    fmt->interrupt_callback.callback = &interruptAtDeadline;
    fmt->interrupt_callback.opaque = &deadline;
    // The streams are known from the header: a short look is enough.
    fmt->probesize = 1 << 20;
    // AV_TIME_BASE stands for one second, so at most half a second of the media is analysed.
    fmt->max_analyze_duration = AV_TIME_BASE / 2;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", whitelist, 0);
    const int result = avformat_open_input(&fmt, target.constData(), nullptr, &options);
    av_dict_free(&options);
    // Only a passed deadline leaves the question open; any other failure counts as no picture. The
    // failed open has already freed fmt.
    if (result < 0)
        return deadline.passed ? std::nullopt : std::optional<bool>(false);
    // The result is not needed: the streams found so far are judged even if the analysis failed.
    avformat_find_stream_info(fmt, nullptr);
    // The list of streams may be incomplete when the analysis was cut short, so no answer is
    // given.
    if (deadline.passed) {
        avformat_close_input(&fmt);
        return std::nullopt;
    }
    bool picture = false;
    for (unsigned int i = 0; i < fmt->nb_streams; ++i) {
        const AVStream *st = fmt->streams[i];
        // Cover art is also stored as a video stream but marked as an attached picture, so a song
        // with a cover does not count.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            picture = true;
    }
    avformat_close_input(&fmt);
    return picture;
}
