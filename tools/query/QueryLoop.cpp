#include "tools/query/QueryLoop.h"

// The loop's rules, the same on every system; how it waits is the system's own (posix/,
// win32/: WaitOnce and the descriptors or handles it waits on).

namespace ortavo::query {

bool TQueryLoop::RunUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    // A hand-over queued before this call has woken the loop already; run it first.
    handOver_.Drain();
    while (!done() && endSignal_ == 0 && !stopped_ && Clock::now() < deadline)
        WaitOnce(deadline);
    return done();
}

bool TQueryLoop::Pause(Clock::time_point deadline) {
    RunUntil(deadline, [] { return false; });
    return endSignal_ == 0 && !stopped_;
}

bool TQueryLoop::Interrupted() {
    if (endSignal_ == 0 && !stopped_)
        WaitOnce(Clock::now());
    return endSignal_ != 0 || stopped_;
}

}  // namespace ortavo::query
