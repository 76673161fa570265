#pragma once

#include "KVAudioDecoder.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class KVSoundClip;
class KVSoundStream;

// The sound program's decoding thread. It opens files, decodes the start
// of a new clip first and hands it over, then decodes the rest of every
// clip bit by bit, and keeps every stream's ring filled ahead of its mixer.
// Opening comes before all else, streams before clips.
class KVDecodeWorker
{
public:
    // Files announced no longer than this are decoded whole into memory;
    // longer ones, or those that announce no length, are streamed.
    static const int kClipMaxSeconds = 20;
    // What a new clip has decoded when it is handed over.
    static const int kFirstMs = 60;
    // The ring of a stream.
    static const int kStreamRingMs = 2000;

    struct Opened
    {
        std::shared_ptr<KVSoundClip> clip;
        std::shared_ptr<KVSoundStream> stream;
        // Why the file cannot be played, when neither is set.
        QString error;
    };
    // Where results go: a function run on the thread that asked.
    using Post = std::function<void(std::function<void()>)>;

    explicit KVDecodeWorker(Post post);
    ~KVDecodeWorker();
    KVDecodeWorker(const KVDecodeWorker &) = delete;
    KVDecodeWorker &operator=(const KVDecodeWorker &) = delete;

    // Opens the file for the format; `passes` is for a stream's loop
    // (-1 without end). `done` runs through Post.
    void open(const QString &path, KVAudioDecoder::Format format, int passes, std::function<void(Opened)> done);

private:
    struct Request
    {
        QString path;
        KVAudioDecoder::Format format;
        int passes;
        std::function<void(Opened)> done;
    };
    struct ClipJob
    {
        std::shared_ptr<KVSoundClip> clip;
        std::unique_ptr<KVAudioDecoder> decoder;
        QString path;
    };

    void run();
    void handle(Request &request);
    // Decodes a slice of the clip; false once it is complete.
    bool decodeSlice(ClipJob &job, qint64 frames);

    Post m_post;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    std::deque<ClipJob> m_clips;
    std::vector<std::shared_ptr<KVSoundStream>> m_streams;
    bool m_quit = false;
    std::vector<float> m_buffer;
    std::thread m_thread;
};
