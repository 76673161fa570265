/*
 * Runs one thread that takes requests from a queue, opens each file and posts back either a clip
 * or a stream. Between requests it tops up the streams and decodes one slice of one clip, then
 * looks at the queue again, so no long file holds up a new request. The mutex guards the queues
 * and is released around decoding, so open() seldom waits.
 */
#include "KVDecodeWorker.h"

#include "KVSoundClip.h"
#include "KVSoundStream.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

namespace {

// A clip's slice between looks at the other work.
const int kSliceMs = 250;
// How often streams are topped up.
const std::chrono::milliseconds kStreamLook(20);

} // namespace

KVDecodeWorker::KVDecodeWorker(Post post)
    : m_post(std::move(post))
{
    m_thread = std::thread([this] { run(); });
}

// The thread sees m_quit only between steps, so the join waits for the opening, filling or slice
// under way. Requests still queued are dropped and their `done` never runs.
KVDecodeWorker::~KVDecodeWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void KVDecodeWorker::open(const QString &path, KVAudioDecoder::Format format, int passes,
                          std::function<void(Opened)> done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(Request{path, format, passes, std::move(done)});
    }
    m_wake.notify_all();
}

void KVDecodeWorker::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_quit)
            return;
        if (!m_requests.empty()) {
            Request request = std::move(m_requests.front());
            m_requests.pop_front();
            lock.unlock();
            handle(request);
            lock.lock();
            continue;
        }
        // Streams nobody plays any more, or played out, are let go.
        m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                       [](const std::shared_ptr<KVSoundStream> &stream) {
                                           // A count of one means that only m_streams still holds
                                           // it.
                                           return stream.use_count() == 1 || stream->isFinished();
                                       }),
                        m_streams.end());
        // A copy, so that filling runs without the lock. It ends with this turn of the loop; if it
        // lived on, its references would keep the count above from ever falling to one.
        std::vector<std::shared_ptr<KVSoundStream>> streams = m_streams;
        if (!streams.empty()) {
            lock.unlock();
            for (const std::shared_ptr<KVSoundStream> &stream : streams)
                stream->fill();
            lock.lock();
        }
        if (!m_clips.empty() && m_requests.empty()) {
            ClipJob job = std::move(m_clips.front());
            m_clips.pop_front();
            // A clip that nothing holds any more need not be finished.
            if (job.clip.use_count() == 1)
                continue;
            lock.unlock();
            // At 48000 frames a second this is 12000 frames; decodeSlice() reads in steps of 4096
            // and so stops at 12288.
            const qint64 slice = qint64(job.clip->format().rate) * kSliceMs / 1000;
            const bool more = decodeSlice(job, slice);
            lock.lock();
            // To the back of the queue, so that several unfinished clips take turns.
            if (more)
                m_clips.push_back(std::move(job));
            continue;
        }
        // Requests and m_quit are checked again under the lock: one that came while it was
        // released has already sent its wake-up, and waiting now would miss it. With streams to
        // feed, the wait is bounded, as nothing signals that a ring has room.
        if (m_requests.empty() && !m_quit) {
            if (m_streams.empty())
                m_wake.wait(lock);
            else
                m_wake.wait_for(lock, kStreamLook);
        }
    }
}

// Runs on the worker thread without the lock, which is why m_buffer can be shared by all jobs.
// Each way of returning false has first marked the clip finished or failed; otherwise its voices
// would wait for more frames without end.
bool KVDecodeWorker::decodeSlice(ClipJob &job, qint64 frames)
{
    const int channels = job.clip->format().channels;
    const qint64 step = 4096;
    m_buffer.resize(size_t(step * channels));
    qint64 done = 0;
    while (done < frames) {
        const qint64 got = job.decoder->read(m_buffer.data(), step);
        if (got < 0) {
            qWarning().noquote() << "Cannot decode" << job.path + ':' << job.decoder->errorString();
            job.clip->fail(job.decoder->errorString());
            return false;
        }
        if (got == 0) {
            job.clip->finish();
            return false;
        }
        if (!job.clip->append(m_buffer.data(), got)) {
            qWarning().noquote() << job.path << "decodes to more than" << kClipMaxSeconds
                                 << "s, more than it announced; it plays cut there";
            job.clip->finish();
            return false;
        }
        done += got;
    }
    return true;
}

void KVDecodeWorker::handle(Request &request)
{
    auto decoder = std::make_unique<KVAudioDecoder>();
    Opened opened;
    if (!decoder->open(request.path, request.format)) {
        opened.error = decoder->errorString();
        if (opened.error.isEmpty())
            opened.error = QStringLiteral("no audio");
        auto done = std::move(request.done);
        m_post([done, opened] { done(opened); });
        return;
    }
    const qint64 maxClip = qint64(request.format.rate) * kClipMaxSeconds;
    const qint64 announced = decoder->announcedFrames();
    // An unknown length is -1 and falls through to streaming. At 48000 frames a second the bound
    // is 960000 frames.
    if (announced >= 0 && announced <= maxClip) {
        ClipJob job{std::make_shared<KVSoundClip>(request.format, maxClip), std::move(decoder), request.path};
        const bool more = decodeSlice(job, qint64(request.format.rate) * kFirstMs / 1000);
        // Handed over even when this first slice failed; the clip itself carries the failure to
        // whoever plays it.
        opened.clip = job.clip;
        auto done = std::move(request.done);
        m_post([done, opened] { done(opened); });
        if (more) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Finished before the other clips: it is about to play.
            m_clips.push_front(std::move(job));
        }
        return;
    }
    // The ring holds 96000 frames at a rate of 48000.
    auto stream = std::make_shared<KVSoundStream>(std::move(decoder), qint64(request.format.rate) * kStreamRingMs / 1000,
                                                  request.passes);
    // Filled once before it is handed over, so that the first mix finds frames waiting.
    stream->fill();
    // A stream that failed but is not yet finished is still handed over; only one with both set is
    // reported as an error.
    if (stream->hasFailed() && stream->isFinished()) {
        opened.error = stream->errorString();
    } else {
        opened.stream = stream;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_streams.push_back(stream);
    }
    // Posted after the lock above is released, so that a Post that runs its function at once can
    // call open() again.
    auto done = std::move(request.done);
    m_post([done, opened] { done(opened); });
}
