#pragma once

#include <functional>

namespace KVTest {

class ManualClock;

// Runs the event loop in 10 ms turns until the condition holds; false when it
// still does not after ms. With a clock, its due timers fire at every turn.
bool waitFor(const std::function<bool()> &condition, int ms, ManualClock *clock = nullptr);

} // namespace KVTest
