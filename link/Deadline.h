#pragma once
// The end of a bounded wait, or none: every time-out in the link is a
// std::chrono::milliseconds, and every wait that spans several system calls counts down to one
// of these, so that a retried or interrupted call never starts its time-out afresh.

#include <algorithm>
#include <chrono>

namespace ortavo {

// Counted on ClockT; the link's waits use TDeadline, on the monotonic clock.
template <class ClockT>
class TBasicDeadline {
public:
    using Clock = ClockT;

    // A time-out below zero: no limit.
    static constexpr std::chrono::milliseconds kNoLimit{-1};

    // No limit. Its end is the latest time point, so that a wait until End() sleeps until it
    // is woken rather than returning at once.
    static TBasicDeadline Never() { return TBasicDeadline(Clock::time_point::max()); }

    explicit TBasicDeadline(std::chrono::milliseconds timeout)
        : end_(timeout < std::chrono::milliseconds::zero() ? Clock::time_point::max()
                                                            : Clock::now() + timeout) {}
    explicit TBasicDeadline(typename Clock::time_point end) : end_(end) {}

    bool Unlimited() const { return end_ == Clock::time_point::max(); }
    typename Clock::time_point End() const { return end_; }

    // The time left, rounded up, at least 0; kNoLimit without a limit.
    std::chrono::milliseconds Left() const {
        if (Unlimited())
            return kNoLimit;
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()),
                        std::chrono::milliseconds::zero());
    }
    // Left() as a system call's time-out in milliseconds: -1 without a limit.
    int LeftMs() const {
        return static_cast<int>(std::min<long long>(Left().count(), 1 << 30));
    }
    // The end itself is over: a wait with nothing left does not start.
    bool Over() const { return !Unlimited() && Clock::now() >= end_; }

private:
    typename Clock::time_point end_;
};

using TDeadline = TBasicDeadline<std::chrono::steady_clock>;

}  // namespace ortavo
