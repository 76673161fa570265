#pragma once

#include <functional>

namespace KVTest {

class ManualClock;

// Runs the event loop in 10 ms turns until the condition holds; false when it
// still does not after ms. With a clock, it moves on by clockStep at every
// turn and its due timers fire.
bool waitFor(const std::function<bool()> &condition, int ms, ManualClock *clock = nullptr, int clockStep = 0);

} // namespace KVTest
