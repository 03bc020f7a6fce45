#pragma once
// The device queries' settling pause.

#include <chrono>

namespace ortavo {

// Blocks the calling thread for duration, counted from now on the monotonic clock. Ends as
// close after its deadline as the system can wake a thread: not later by the scheduler's
// rounding of a relative sleep or by the thread's usual timer slack.
void Pause(std::chrono::milliseconds duration);

// The same, up to end: for a pause whose start was fixed before other work ran in it.
void PauseUntil(std::chrono::steady_clock::time_point end);

}  // namespace ortavo
