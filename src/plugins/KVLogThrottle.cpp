/*
 * Measures from the last line let through; a refused line does not move that time, so steady
 * traffic still gets a line out once per interval.
 */
#include "plugins/KVLogThrottle.h"

#include "KVCommon/src/KVClock.h"

KVLogThrottle::KVLogThrottle(qint64 intervalMs) : intervalMs(intervalMs) {}

bool KVLogThrottle::allow(int *heldBack)
{
    const qint64 now = KVClock::nowMs();
    if (hasWritten && now - lastMs < intervalMs) {
        ++held;
        return false;
    }
    if (heldBack)
        *heldBack = held;
    held = 0;
    hasWritten = true;
    lastMs = now;
    return true;
}
