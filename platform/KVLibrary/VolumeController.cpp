/*
 * Reads and changes the volume and mute state of the default loudspeaker and microphone, either in
 * the platform simulation or on a PulseAudio server. Each public method first picks between the
 * two. The server path goes through onServer(), which holds one mutex for the whole request,
 * reuses a shared connection and replaces it when it broke. Requests are synchronous: the calling
 * thread itself runs the PulseAudio main loop until the answer arrives or the time limit passes,
 * so a slow server blocks the caller and other threads waiting for the mutex.
 */
#include "KVLibrary/VolumeController.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

#include <pulse/pulseaudio.h>

namespace {

std::atomic_bool forceSoundServer{false};
// Set once the missing server was logged and cleared by the next successful connection, so each
// outage is logged once.
std::atomic_bool missingLogged{false};

// Longest time one request may take before it counts as failed.
constexpr qint64 kRequestMs = 2000;

// For calls that change something: besides choosing the path it records the call, so it must run
// once per call. Reads use simulatedRead(), which leaves no record.
bool simulated(const QString &call)
{
    if (PlatformSimulation::isSimulated() && !forceSoundServer.load()) {
        PlatformSimulation::instance()->record(call);
        return true;
    }
    return false;
}

bool simulatedRead()
{
    return PlatformSimulation::isSimulated() && !forceSoundServer.load();
}

int toPercent(pa_volume_t volume)
{
    // PA_VOLUME_NORM is 100 percent. Amplified devices can lie above it, so the result may exceed
    // 100.
    return int(std::lround(double(volume) * 100.0 / double(PA_VOLUME_NORM)));
}

pa_volume_t fromPercent(int percent)
{
    // The clamp comes first, so -2 becomes 0 and 105 becomes 100. One percent is about 655 volume
    // steps, so a rounded value such as 33 percent reads back as 33.
    return pa_volume_t(std::lround(double(qBound(0, percent, 100)) * double(PA_VOLUME_NORM) / 100.0));
}

// What device() learned. If found stays false, the other fields hold only their defaults.
struct Device
{
    bool found = false;
    QByteArray name;
    pa_cvolume volume{};
    bool mute = false;
};

// A connection to the sound server with a main loop of its own, run only
// inside each request on the calling thread; one thread at a time uses it.
class SoundServer
{
public:
    // Each early return leaves m_ready false, and the destructor copes with whatever was created
    // up to then.
    SoundServer()
    {
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Keyvane");
        if (!m_context)
            return;
        // NOAUTOSPAWN keeps the library from starting a server just because a volume was asked
        // for.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // A failed or terminated context also ends the wait, so a refused connection need not use
        // up the time limit. The state is therefore checked again afterwards.
        m_ready = runUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    ~SoundServer()
    {
        // The context uses the main loop's API, so it has to go before the loop.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool ready() const { return m_ready; }

    // Whether the connection still stands, after taking in what the server
    // sent meanwhile (a server that went away shows here).
    bool alive()
    {
        if (!m_ready)
            return false;
        // Does not block: it dispatches events that are already waiting until none is left or the
        // loop reports an error.
        while (pa_mainloop_iterate(m_loop, 0, nullptr) > 0) {
        }
        return pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    // The default sink (loudspeaker) or source (microphone).
    Device device(bool microphone)
    {
        QByteArray name;
        Device result;
        // The callback gets a single data pointer, so the place for the answer and the choice of
        // device travel together. Both live on this stack, which is why finish() must not return
        // while the callback can still run.
        std::pair<QByteArray *, bool> query(&name, microphone);
        pa_operation *info = pa_context_get_server_info(
            m_context,
            [](pa_context *, const pa_server_info *server, void *data) {
                auto *target = static_cast<std::pair<QByteArray *, bool> *>(data);
                // The strings belong to the library and last only for the callback; the assignment
                // to QByteArray copies them.
                if (server)
                    *target->first = target->second ? server->default_source_name : server->default_sink_name;
            },
            &query);
        finish(info);
        // Empty when the request failed, timed out or the server has no such default device.
        if (name.isEmpty())
            return result;
        pa_operation *operation = nullptr;
        if (microphone) {
            operation = pa_context_get_source_info_by_name(
                m_context, name.constData(),
                [](pa_context *, const pa_source_info *source, int eol, void *data) {
                    auto *target = static_cast<Device *>(data);
                    // The callback runs once for the device and again with eol set to close the
                    // list or report an error; that last call carries no data.
                    if (eol || !source)
                        return;
                    target->found = true;
                    target->name = source->name;
                    target->volume = source->volume;
                    target->mute = source->mute;
                },
                &result);
        } else {
            operation = pa_context_get_sink_info_by_name(
                m_context, name.constData(),
                [](pa_context *, const pa_sink_info *sink, int eol, void *data) {
                    auto *target = static_cast<Device *>(data);
                    if (eol || !sink)
                        return;
                    target->found = true;
                    target->name = sink->name;
                    target->volume = sink->volume;
                    target->mute = sink->mute;
                },
                &result);
        }
        finish(operation);
        return result;
    }

    void setVolume(bool microphone, const Device &device, int percent)
    {
        pa_cvolume volume = device.volume;
        // All channels get the same level. The channel count is the device's own, for example 2
        // for stereo, and 1 if it is unknown.
        pa_cvolume_set(&volume, device.volume.channels ? device.volume.channels : 1, fromPercent(percent));
        // No result callback is passed, so the wait shows that the operation ended, not that the
        // server accepted it.
        finish(microphone ? pa_context_set_source_volume_by_name(m_context, device.name.constData(), &volume, nullptr,
                                                                 nullptr)
                          : pa_context_set_sink_volume_by_name(m_context, device.name.constData(), &volume, nullptr,
                                                               nullptr));
    }

    void setMute(bool microphone, const Device &device, bool mute)
    {
        finish(microphone ? pa_context_set_source_mute_by_name(m_context, device.name.constData(), mute, nullptr, nullptr)
                          : pa_context_set_sink_mute_by_name(m_context, device.name.constData(), mute, nullptr, nullptr));
    }

private:
    template <typename Done>
    bool runUntil(Done done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            // The poll below sleeps at most 50 ms (the timeout is in microseconds), so this limit
            // is checked even when the server stays silent.
            if (elapsed.elapsed() > kRequestMs)
                return false;
            if (pa_mainloop_prepare(m_loop, 50 * 1000) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    void finish(pa_operation *operation)
    {
        // The library returns null when it could not even start the operation.
        if (!operation)
            return;
        if (!runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }))
            pa_operation_cancel(operation); // no late call into the caller's data
        pa_operation_unref(operation);
    }

    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_ready = false;
};

// A connected sound server, or null after logging (once) that none runs.
std::unique_ptr<SoundServer> connectServer()
{
    auto server = std::make_unique<SoundServer>();
    if (server->ready()) {
        missingLogged = false;
        return server;
    }
    // exchange() returns the old value, so of several failures in a row only the first one logs.
    if (!missingLogged.exchange(true))
        qInfo() << "No sound server answers; volume and mute changes are ignored";
    return nullptr;
}

// The one connection all controllers share: opened when first needed and
// opened anew when it broke. Guarded by keptServerMutex().
QMutex &keptServerMutex()
{
    static QMutex mutex;
    return mutex;
}

std::unique_ptr<SoundServer> &keptServer()
{
    static std::unique_ptr<SoundServer> server;
    return server;
}

// Runs the request on the kept connection; a request that finds the
// connection broken runs once more on a new one. False without a server.
template <typename Request>
bool onServer(Request request)
{
    // Taken before the kept connection is touched and held until the request is done, because a
    // PulseAudio main loop must not be run by two threads at once.
    QMutexLocker lock(&keptServerMutex());
    std::unique_ptr<SoundServer> &server = keptServer();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Notices a server that went away while the connection was idle, before the request is
        // spent on it.
        if (server && !server->alive())
            server.reset();
        if (!server)
            server = connectServer();
        if (!server)
            return false;
        // This may run twice, so a request has to set its results afresh each time. If the
        // connection breaks here, the second attempt repeats it on a new one; a second break gives
        // false.
        request(*server);
        // True says that the connection stands, not that the request found a device.
        if (server->alive())
            return true;
        server.reset();
    }
    return false;
}

int readVolume(bool microphone)
{
    int level = -1;
    onServer([&](SoundServer &server) {
        const Device device = server.device(microphone);
        // The channels are averaged: 40 and 60 percent read as 50. Without a device or server the
        // level is -1.
        level = device.found ? toPercent(pa_cvolume_avg(&device.volume)) : -1;
    });
    return level;
}

bool readMute(bool microphone)
{
    bool mute = false;
    // Without a device or server this reads as not muted.
    onServer([&](SoundServer &server) { mute = server.device(microphone).mute; });
    return mute;
}

void changeVolume(bool microphone, int delta, bool absolute)
{
    onServer([&](SoundServer &server) {
        const Device device = server.device(microphone);
        if (!device.found)
            return;
        // A relative change starts from the level read in this same request, so no other thread
        // using this connection can come in between. A sum outside 0 to 100 is clamped by
        // fromPercent().
        const int level = absolute ? delta : toPercent(pa_cvolume_avg(&device.volume)) + delta;
        server.setVolume(microphone, device, level);
    });
}

void toggleMute(bool microphone)
{
    onServer([&](SoundServer &server) {
        const Device device = server.device(microphone);
        if (device.found)
            server.setMute(microphone, device, !device.mute);
    });
}

} // namespace

VolumeController::VolumeController(QObject *parent)
    : QObject(parent)
{
}

bool VolumeController::soundServerAvailable()
{
    // The empty request only makes onServer() connect if needed and test the connection. It
    // ignores the simulation and can block for the time limit.
    return onServer([](SoundServer &) {});
}

void VolumeController::setUseSoundServer(bool use)
{
    // True sends reads and changes to the real server even under simulation; without simulation it
    // makes no difference.
    forceSoundServer = use;
}

int VolumeController::getLoudspeakerVolume()
{
    if (simulatedRead())
        return PlatformSimulation::instance()->loudspeakerVolume();
    return readVolume(false);
}

void VolumeController::setLoudspeakerVolume(int volume)
{
    if (simulated(QStringLiteral("VolumeController::setLoudspeakerVolume %1").arg(volume)))
        PlatformSimulation::instance()->setLoudspeakerVolume(volume);
    else
        changeVolume(false, volume, true);
}

bool VolumeController::isLoudspeakerMute()
{
    if (simulatedRead())
        return PlatformSimulation::instance()->loudspeakerMute();
    return readMute(false);
}

int VolumeController::getMicrophoneVolume()
{
    if (simulatedRead())
        return PlatformSimulation::instance()->microphoneVolume();
    return readVolume(true);
}

void VolumeController::increaseMicrophoneVolume(int step)
{
    if (simulated(QStringLiteral("VolumeController::increaseMicrophoneVolume %1").arg(step))) {
        auto *s = PlatformSimulation::instance();
        // A negative level is left alone, since adding a step of 5 to -1 would turn it into a
        // plausible 4.
        if (s->microphoneVolume() >= 0)
            s->setMicrophoneVolume(s->microphoneVolume() + step);
    } else {
        changeVolume(true, step, false);
    }
}

void VolumeController::decreaseMicrophoneVolume(int step)
{
    if (simulated(QStringLiteral("VolumeController::decreaseMicrophoneVolume %1").arg(step))) {
        auto *s = PlatformSimulation::instance();
        if (s->microphoneVolume() >= 0)
            s->setMicrophoneVolume(qMax(0, s->microphoneVolume() - step));
    } else {
        changeVolume(true, -step, false);
    }
}

void VolumeController::toggleMicrophoneMute()
{
    if (simulated(QStringLiteral("VolumeController::toggleMicrophoneMute"))) {
        auto *s = PlatformSimulation::instance();
        s->setMicrophoneMute(!s->microphoneMute());
        return;
    }
    toggleMute(true);
}

bool VolumeController::isMicrophoneMute()
{
    if (simulatedRead())
        return PlatformSimulation::instance()->microphoneMute();
    return readMute(true);
}
