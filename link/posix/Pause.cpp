#include "link/Pause.h"

#include "link/Deadline.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace ortavo {
namespace {

// Linux may defer a sleeping thread's wake-up by its timer slack, 50 us by default, to batch
// wake-ups. The pause asks for less. It is set once per thread and then kept: putting the
// old slack back after every pause cost two system calls per query, and the thread's other
// waits (the message loop's, the port's) are bounded waits that a small slack only ends on
// time.
constexpr unsigned long kPauseSlackNs = 1000;

constexpr long kNsPerSecond = 1'000'000'000;

// steady_clock counts CLOCK_MONOTONIC here.
timespec MonotonicTime(TDeadline::Clock::time_point at) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    timespec time{};
    time.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    time.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return time;
}

void KeepSmallSlack() {
    thread_local const bool set = prctl(PR_SET_TIMERSLACK, kPauseSlackNs, 0, 0, 0) == 0;
    (void)set;
}

}  // namespace

// An absolute deadline also keeps a signal's interruption from lengthening the pause: the
// sleep simply starts again towards the same end.
void Pause(std::chrono::milliseconds duration) {
    if (duration.count() <= 0)
        return;
    PauseUntil(TDeadline(duration).End());
}

void PauseUntil(std::chrono::steady_clock::time_point end) {
    if (end <= std::chrono::steady_clock::now())
        return;
    const timespec deadline = MonotonicTime(end);
    KeepSmallSlack();
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace ortavo
