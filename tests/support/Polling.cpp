/*
 * Tests the condition before the time, so one that already holds gives true even when ms is 0.
 */
#include "Polling.h"

#include "ManualClock.h"

#include <QElapsedTimer>
#include <QTest>

bool KVTest::waitFor(const std::function<bool()> &condition, int ms, ManualClock *clock, int clockStep)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > ms)
            return false;
        if (clock)
            clock->advance(clockStep);
        QTest::qWait(10);
    }
    return true;
}
