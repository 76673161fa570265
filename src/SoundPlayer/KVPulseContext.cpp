/*
 * Keeps one PulseAudio context on a threaded main loop and turns its state changes into Qt
 * signals. The callback on the loop's thread only queues stateChanged(), which takes the lock,
 * reads the state and updates the members on the object's own thread. After a failure the old
 * context stays until the next connectToServer() or the destructor releases it.
 */
#include "KVPulseContext.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/thread-mainloop.h>

#include <QMetaObject>

KVPulseContext::KVPulseContext(QObject *parent)
    : QObject(parent)
    , m_loop(pa_threaded_mainloop_new())
{
    pa_threaded_mainloop_set_name(m_loop, "sound-out");
    pa_threaded_mainloop_start(m_loop);
}

KVPulseContext::~KVPulseContext()
{
    // The context goes while the loop still runs. release() has given the lock back before the
    // loop is stopped, as stopping waits for the loop's thread and must not be done with the lock
    // held.
    release();
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void KVPulseContext::lock()
{
    pa_threaded_mainloop_lock(m_loop);
}

void KVPulseContext::unlock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

void KVPulseContext::release()
{
    if (!m_context)
        return;
    Locker locker(this);
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void KVPulseContext::connectToServer()
{
    if (m_state == State::Connecting || m_state == State::Ready)
        return;
    release();
    m_state = State::Connecting;
    Locker locker(this);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Keyvane sounds");
    pa_context_set_state_callback(
        m_context,
        [](pa_context *, void *self) {
            // On the loop's thread: the state is read again on ours.
            QMetaObject::invokeMethod(static_cast<KVPulseContext *>(self), &KVPulseContext::stateChanged,
                                      Qt::QueuedConnection);
        },
        this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_error = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        QMetaObject::invokeMethod(this, &KVPulseContext::stateChanged, Qt::QueuedConnection);
    }
}

void KVPulseContext::stateChanged()
{
    // A call queued by an earlier context can arrive after release(), so only the state read now
    // counts. Once failed, further calls end here, and lost() goes out once per failure.
    if (!m_context || m_state == State::Failed)
        return;
    pa_context_state_t state;
    {
        Locker locker(this);
        state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            m_error = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
    }
    if (state == PA_CONTEXT_READY && m_state == State::Connecting) {
        m_state = State::Ready;
        emit ready();
    } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        m_state = State::Failed;
        emit lost(m_error);
    }
}
