#pragma once

#include <QtGlobal>

#include <functional>

class QMutex;
class QWaitCondition;

// Timed waits of worker threads on the program's clock. The wait ends at the
// deadline (KVClock::nowMs), or earlier once `stopped` says so; the condition
// is woken by whoever sets what `stopped` reads. The clock is read in short
// slices, so a test clock moved by the main thread wakes the waiter too.
class KVClockWait
{
public:
    // Waits with `mutex` locked by the caller; it is released while waiting.
    // True when the deadline was reached, false when stopped first.
    static bool until(QMutex &mutex, QWaitCondition &condition, qint64 deadline,
                      const std::function<bool()> &stopped);

    // Threads waiting now, and the earliest deadline among them (-1: none):
    // a test moves its clock once the workers it drives are parked.
    static int parked();
    static qint64 earliestDeadline();
};
