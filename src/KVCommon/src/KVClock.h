#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
class KVTimer;

// The program's source of time. Every delay, repeat, time-out and
// reconnect takes its timers from here (KVTimer, singleShot), so a test can
// install a clock of its own and move time forward instead of waiting.
// The real clock uses QTimer and a monotonic QElapsedTimer.
//
// A replacement clock drives timers of the thread that installed it;
// install and advance it from the main thread.
class KVClock
{
public:
    virtual ~KVClock();

    // The clock in use: the real one unless another was installed.
    static KVClock *current();
    // Makes the given clock the current one; nullptr restores the real clock.
    static void install(KVClock *clock);

    // Monotonic milliseconds of the current clock.
    static qint64 nowMs();

    // Calls the function once after the given time, unless the context
    // object is destroyed first. The function runs in the context's thread.
    static void singleShot(int ms, QObject *context, std::function<void()> function);

    virtual qint64 elapsedMs() const = 0;

protected:
    friend class KVTimer;

    // True for clocks that fire timers themselves (test clocks); the real
    // clock leaves them to QTimer.
    virtual bool drivesTimers() const;
    // A timer of this clock was started to fire at the deadline, or stopped.
    virtual void timerStarted(KVTimer *timer, qint64 deadline);
    virtual void timerStopped(KVTimer *timer);
    // Lets a driving clock fire one of its timers, or let go of one it
    // will no longer drive (the timer becomes inactive).
    static void fire(KVTimer *timer);
    static void release(KVTimer *timer);
};
