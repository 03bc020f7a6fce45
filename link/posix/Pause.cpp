#include "Pause.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace ortavo {
namespace {

// Linux may defer a sleeping thread's wake-up by its timer slack, 50 us by default, to batch
// wake-ups. The pause asks for less, for its own wait only.
constexpr unsigned long kPauseSlackNs = 1000;

constexpr long kNsPerSecond = 1'000'000'000;

timespec DeadlineAfter(std::chrono::nanoseconds duration) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_nsec + duration.count();
    now.tv_sec += static_cast<time_t>(ns / kNsPerSecond);
    now.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return now;
}

}  // namespace

// An absolute deadline also keeps a signal's interruption from lengthening the pause: the
// sleep simply starts again towards the same end.
void Pause(std::chrono::nanoseconds duration) {
    if (duration.count() <= 0)
        return;
    const timespec deadline = DeadlineAfter(duration);
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    const bool slackChanged = slack >= 0 && prctl(PR_SET_TIMERSLACK, kPauseSlackNs, 0, 0, 0) == 0;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    if (slackChanged)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
}

}  // namespace ortavo
