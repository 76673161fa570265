/*
 * Plays a mixer's voices through one PulseAudio playback stream. open() leads by way of the
 * connection to lookUp(), which asks for the sink's rate and channels, then to connectStream(),
 * which makes mixer and stream, and to streamStateChanged(), where the output becomes ready.
 * write() runs on the loop's thread and pulls frames from the mixer; the control methods run on
 * the object's thread and take the context's lock around calls on the stream. Callbacks report
 * back through queued calls. play() and checkIdle() uncork and cork the stream, and fail() takes
 * it down.
 */
#include "KVPulseOutput.h"

#include "KVMixerVoice.h"
#include "KVPulseContext.h"
#include "KVSoundMixer.h"

#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <QDebug>
#include <QMetaObject>

#include <algorithm>

#include <malloc.h>
#include <sched.h>

namespace {

const int kMaxChannels = 8;

// The stream holds `ms` ahead of the server; the rest is the server's choice.
pa_buffer_attr bufferOf(const pa_sample_spec &spec, int ms)
{
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    // The target length is in bytes: 30 ms at 48000 Hz with two float channels is 1440 frames of 8
    // bytes, so 11520.
    attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(ms) * 1000, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    return attributes;
}

// Carries one answer between threads: filled on the loop's thread, then read and deleted by the
// call queued to the output's thread. If the request cannot be made, lookUp() deletes it itself.
struct LookUp
{
    KVPulseOutput *output = nullptr;
    bool found = false;
    QByteArray name;
    int rate = 0;
    int channels = 0;
};

} // namespace

KVPulseOutput::KVPulseOutput(KVPulseContext *context, const QByteArray &sinkName, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_requested(sinkName)
{
    m_idleCheck.setInterval(500);
    connect(&m_idleCheck, &QTimer::timeout, this, &KVPulseOutput::checkIdle);
    connect(m_context, &KVPulseContext::ready, this, [this] {
        if (m_state == State::Opening)
            lookUp();
    });
    connect(m_context, &KVPulseContext::lost, this, [this](const QString &why) {
        fail(QStringLiteral("the connection to the sound server ended (%1)").arg(why));
    });
}

KVPulseOutput::~KVPulseOutput()
{
    // The stream goes first: with its callbacks taken off, write() can no longer render from the
    // mixer while that is ended and destroyed.
    closeStream();
    if (m_mixer)
        m_mixer->endAll();
}

void KVPulseOutput::open()
{
    m_context->connectToServer();
    // A context that is ready already does not emit ready() again, so the look-up starts here;
    // otherwise the connection made in the constructor starts it.
    if (m_context->state() == KVPulseContext::State::Ready)
        lookUp();
}

void KVPulseOutput::lookUp()
{
    // Both open() and ready() lead here; a question under way or a stream already made must not be
    // doubled.
    if (m_lookingUp || m_stream || m_state != State::Opening)
        return;
    m_lookingUp = true;
    auto *request = new LookUp;
    request->output = this;
    const QByteArray name = m_requested.isEmpty() ? QByteArrayLiteral("@DEFAULT_SINK@") : m_requested;
    KVPulseContext::Locker locker(m_context);
    pa_operation *operation = pa_context_get_sink_info_by_name(
        m_context->context(), name.constData(),
        [](pa_context *, const pa_sink_info *info, int eol, void *data) {
            auto *found = static_cast<LookUp *>(data);
            // The callback comes once with the sink and eol 0, then once more without info at the
            // end. An error or an unknown name brings only the last call, so found stays false.
            if (info && eol == 0) {
                found->found = true;
                // A deep copy, since the server's info is valid only during the callback.
                found->name = QByteArray(info->name);
                found->rate = int(info->sample_spec.rate);
                found->channels = int(info->sample_spec.channels);
                return;
            }
            // The end of the list: on to our thread with what was found.
            QMetaObject::invokeMethod(
                found->output,
                [found] {
                    KVPulseOutput *output = found->output;
                    output->m_lookingUp = false;
                    if (!found->found)
                        output->fail(QStringLiteral("the sound server has no output \"%1\"")
                                         .arg(QString::fromUtf8(output->m_requested)));
                    else if (output->m_state == State::Opening)
                        output->connectStream(found->name, found->rate, found->channels);
                    delete found;
                },
                Qt::QueuedConnection);
        },
        request);
    if (operation) {
        // This gives up our reference only; the question goes on and its callback still comes.
        pa_operation_unref(operation);
    } else {
        delete request;
        m_lookingUp = false;
        // Queued, so that lost() goes out after this call has returned and the lock is free.
        QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("the sound server did not answer")); },
                                  Qt::QueuedConnection);
    }
}

void KVPulseOutput::connectStream(const QByteArray &name, int rate, int channels)
{
    m_sink = name;
    // Rate and channels are kept within what the stream is opened with; a sink of 12 channels gets
    // a stream of 8, which the server maps onto it.
    m_format.rate = std::clamp(rate, 8000, 384000);
    m_format.channels = std::clamp(channels, 1, kMaxChannels);
    // Made before the stream, because write() uses the mixer and the format without checking for
    // them.
    m_mixer = std::make_unique<KVSoundMixer>(m_format.channels);

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = uint32_t(m_format.rate);
    spec.channels = uint8_t(m_format.channels);
    pa_channel_map map;
    // The order FFmpeg's layouts use.
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);

    KVPulseContext::Locker locker(m_context);
    m_stream = pa_stream_new(m_context->context(), "Keyvane sounds", &spec, &map);
    if (!m_stream) {
        const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(m_context->context())));
        QMetaObject::invokeMethod(this, [this, why] { fail(why); }, Qt::QueuedConnection);
        return;
    }
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream *, void *self) {
            QMetaObject::invokeMethod(static_cast<KVPulseOutput *>(self), &KVPulseOutput::streamStateChanged,
                                      Qt::QueuedConnection);
        },
        this);
    pa_stream_set_write_callback(m_stream, &KVPulseOutput::write, this);
    pa_stream_set_underflow_callback(
        m_stream,
        [](pa_stream *, void *self) {
            auto *output = static_cast<KVPulseOutput *>(self);
            output->m_underruns.fetch_add(1);
            // However many underflows come before the main thread gets to it, one ranShort() is
            // queued; the counter above still takes each of them.
            if (!output->m_shortPosted.exchange(true))
                QMetaObject::invokeMethod(output, &KVPulseOutput::ranShort, Qt::QueuedConnection);
        },
        this);

    const pa_buffer_attr attributes = bufferOf(spec, m_bufferMs);
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    // A chosen output that goes away ends its sounds rather than moving them.
    if (!m_requested.isEmpty())
        flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
    // Matches PA_STREAM_START_CORKED. The stream stays silent until play() finds m_corked set and
    // uncorks it.
    m_corked = true;
    // For the default output the sink looked up gives only the format and the name; the null
    // device leaves the choice to the server.
    if (pa_stream_connect_playback(m_stream, m_requested.isEmpty() ? nullptr : name.constData(), &attributes, flags,
                                   nullptr, nullptr)
        < 0) {
        const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(m_context->context())));
        QMetaObject::invokeMethod(this, [this, why] { fail(why); }, Qt::QueuedConnection);
    }
}

void KVPulseOutput::streamStateChanged()
{
    if (!m_stream)
        return;
    pa_stream_state_t state;
    QString why;
    {
        KVPulseContext::Locker locker(m_context);
        state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            why = QString::fromUtf8(pa_strerror(pa_context_errno(m_context->context())));
    }
    if (state == PA_STREAM_READY && m_state == State::Opening) {
        // Must come before play(), which returns without uncorking unless the state is Ready.
        // Called with null there, it adds no voice and just starts the stream.
        m_state = State::Ready;
        m_idleSince.start();
        // Voices added while it opened start now.
        if (m_mixer->voiceCount() > 0)
            play(nullptr);
        emit opened();
    } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        fail(m_requested.isEmpty() ? QStringLiteral("the output went away (%1)").arg(why)
                                   : QStringLiteral("the output \"%1\" went away (%2)").arg(QString::fromUtf8(m_requested), why));
    }
}

void KVPulseOutput::closeStream()
{
    if (!m_stream)
        return;
    KVPulseContext::Locker locker(m_context);
    // Taken off under the lock, so no callback runs on this object afterwards. Calls queued
    // earlier may still arrive; they find m_stream null or the state no longer Ready.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY || pa_stream_get_state(m_stream) == PA_STREAM_CREATING)
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void KVPulseOutput::fail(const QString &why)
{
    if (m_state == State::Failed)
        return;
    // Set before the clean-up, so the first reason stands and a later failure, such as a lost
    // connection after a lost stream, does not emit lost() again.
    m_state = State::Failed;
    m_error = why;
    m_idleCheck.stop();
    closeStream();
    if (m_mixer)
        m_mixer->endAll();
    emit lost(why);
}

void KVPulseOutput::play(std::shared_ptr<KVMixerVoice> voice)
{
    if (!m_mixer) {
        // Not open yet: the mixer comes with the sink's format.
        if (voice)
            voice->endForLostOutput();
        return;
    }
    m_idleSince.start();
    // Only a ready, corked stream needs starting. A voice added while the stream opens waits in
    // the mixer until streamStateChanged() calls play(); in a running stream a later render takes
    // it up.
    if (m_state != State::Ready || !m_corked) {
        if (voice)
            m_mixer->add(std::move(voice));
        return;
    }
    m_idleCheck.start();
    // What stood in the stream while it was corked is silence: dropped, so
    // that the new voice comes next. The voice joins the mix after the
    // flush, under the lock that keeps the feeding thread out: all of it is
    // written after the flush.
    KVPulseContext::Locker locker(m_context);
    m_corked = false;
    if (pa_operation *flush = pa_stream_flush(m_stream, nullptr, nullptr))
        pa_operation_unref(flush);
    // A stream that joins a running output lands where the server has
    // mixed ahead already; what it mixed ahead is heard as it was, so the
    // voices begin after that much silence rather than lose their start.
    m_mixer->delayVoices(qint64(m_format.rate) * kJoinMs / 1000);
    // The delay set above is 960 frames at 48000 Hz (48000 * 20 / 1000).
    if (voice)
        m_mixer->add(std::move(voice));
    if (pa_operation *cork = pa_stream_cork(m_stream, 0, nullptr, nullptr))
        pa_operation_unref(cork);
}

int KVPulseOutput::voiceCount() const
{
    return m_mixer ? m_mixer->voiceCount() : 0;
}

void KVPulseOutput::checkIdle()
{
    if (m_state != State::Ready || m_corked || !m_mixer)
        return;
    // Each calm stretch of kCalmMs halves the buffer once, and the clock starts anew for the next
    // step: 160, 80, 40, then 30, as setBuffer() does not go below kBufferMs. The check runs only
    // while the stream is uncorked.
    if (m_bufferMs > kBufferMs && m_sinceShort.isValid() && m_sinceShort.elapsed() > kCalmMs) {
        setBuffer(m_bufferMs / 2);
        m_sinceShort.start();
    }
    // An active voice restarts the idle clock, so the 3000 ms count from the last check that saw
    // one, about six checks of the 500 ms timer.
    if (m_mixer->activeCount() > 0) {
        m_idleSince.start();
        return;
    }
    if (m_idleSince.elapsed() < kIdleMs)
        return;
    // Corked, it needs no looking at until the next voice.
    m_idleCheck.stop();
    {
        KVPulseContext::Locker locker(m_context);
        m_corked = true;
        if (pa_operation *cork = pa_stream_cork(m_stream, 1, nullptr, nullptr))
            pa_operation_unref(cork);
    }
    // What the sounds before used goes back to the system while it idles.
    malloc_trim(0);
}

void KVPulseOutput::ranShort()
{
    // Cleared before anything else, so an underflow from here on queues a new call.
    m_shortPosted.store(false);
    // Silence the server played while corked or before the first sound is no loss.
    if (m_state != State::Ready || m_corked)
        return;
    // Restarted even when the buffer is at its most, so that it does not shrink until a full calm
    // stretch has passed.
    m_sinceShort.start();
    if (m_bufferMs >= kMostBufferMs)
        return;
    // Doubles up to the limit: 30, 60, 120, then 160 rather than 240.
    setBuffer(std::min(m_bufferMs * 2, int(kMostBufferMs)));
    qWarning().noquote() << "The sound output" << (m_sink.isEmpty() ? QByteArray("(default)") : m_sink)
                         << "ran short; it holds" << m_bufferMs << "ms from now on";
}

void KVPulseOutput::setBuffer(int ms)
{
    m_bufferMs = std::max(int(kBufferMs), ms);
    // Without a stream only the figure is kept.
    if (!m_stream)
        return;
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = uint32_t(m_format.rate);
    spec.channels = uint8_t(m_format.channels);
    const pa_buffer_attr attributes = bufferOf(spec, m_bufferMs);
    KVPulseContext::Locker locker(m_context);
    if (pa_operation *operation = pa_stream_set_buffer_attr(m_stream, &attributes, nullptr, nullptr))
        pa_operation_unref(operation);
}

void KVPulseOutput::notifyVoices()
{
    // Cleared before the signal, so a change that comes while its receivers run is told by another
    // call.
    m_notifyPosted.store(false);
    emit voicesChanged();
}

// Called on the loop's thread with the loop's lock held, which is why play() can flush and add a
// voice with no render in between.
void KVPulseOutput::write(pa_stream *stream, size_t bytes, void *self)
{
    // The thread that feeds the outputs asks for a real-time turn, as sound
    // programs do, where the system grants it; elsewhere it stays as it is.
    static thread_local bool asked = false;
    if (!asked) {
        asked = true;
        sched_param priority{};
        priority.sched_priority = 5;
        sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &priority);
    }
    auto *output = static_cast<KVPulseOutput *>(self);
    const size_t frameBytes = sizeof(float) * size_t(output->m_format.channels);
    // The server may offer a smaller block than asked for, so blocks are filled until less than
    // one frame is wanted.
    while (bytes >= frameBytes) {
        void *data = nullptr;
        size_t length = bytes;
        if (pa_stream_begin_write(stream, &data, &length) < 0 || !data)
            return;
        // Only whole frames are rendered: with 8-byte frames, an offer of 1001 bytes is cut to
        // 1000, or 125 frames.
        length -= length % frameBytes;
        if (length == 0) {
            // A block that was begun must be written or given back.
            pa_stream_cancel_write(stream);
            return;
        }
        const bool changed = output->m_mixer->render(static_cast<float *>(data), qint64(length / frameBytes));
        pa_stream_write(stream, data, length, nullptr, 0, PA_SEEK_RELATIVE);
        // The size is unsigned; without the minimum, a block longer than what is left would wrap
        // it round and keep the loop going.
        bytes -= std::min(bytes, length);
        if (changed && !output->m_notifyPosted.exchange(true))
            QMetaObject::invokeMethod(output, &KVPulseOutput::notifyVoices, Qt::QueuedConnection);
    }
}
