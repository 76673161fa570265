#pragma once

#include "ManualClock.h"
#include "Polling.h"

#include <QObject>

#include <functional>

namespace KVTest {

// Base of a test object that drives the program's timers by hand: waiting
// fires the timers that are due.
class ClockedTest : public QObject
{
protected:
    bool waitFor(const std::function<bool()> &condition, int ms = 20000)
    {
        return KVTest::waitFor(condition, ms, &clock);
    }

    ManualClock clock;
};

} // namespace KVTest
