#pragma once

#include <QObject>
#include <QString>

#include <functional>

struct pa_context;
struct pa_threaded_mainloop;

// The sound program's one connection to the sound server, with the thread
// that runs its callbacks (PulseAudio's threaded main loop). The loop and
// its thread live as long as the program; a connection that fails is made
// anew when asked for again. Used from the main thread; calls into the
// library are made under lock().
class KVPulseContext : public QObject
{
    Q_OBJECT
public:
    enum class State { Unconnected, Connecting, Ready, Failed };

    explicit KVPulseContext(QObject *parent = nullptr);
    ~KVPulseContext() override;

    // Connects when not connected or connecting.
    void connectToServer();
    State state() const { return m_state; }
    QString errorString() const { return m_error; }

    pa_context *context() const { return m_context; }
    void lock();
    void unlock();

    class Locker
    {
    public:
        explicit Locker(KVPulseContext *context)
            : m_context(context)
        {
            m_context->lock();
        }
        ~Locker() { m_context->unlock(); }
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        KVPulseContext *m_context;
    };

signals:
    void ready();
    // The connection failed or ended; every stream on it is gone.
    void lost(const QString &why);

private:
    void stateChanged();
    void release();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    State m_state = State::Unconnected;
    QString m_error;
};
