/*
 * Blocks the calling thread, for a duration or until a steady-clock time point.
 */
#include "link/Pause.h"

#include <thread>

namespace ortavo {

void Pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void PauseUntil(std::chrono::steady_clock::time_point end) {
    std::this_thread::sleep_until(end);
}

}  // namespace ortavo
