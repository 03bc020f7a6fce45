#pragma once
// The end of a bounded wait, or none: every time-out in the link is a
// std::chrono::milliseconds, and every wait that spans several system calls counts down to one
// of these, so that a retried or interrupted call never starts its time-out afresh.

#include <algorithm>
#include <chrono>

namespace ortavo {

class TDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // A time-out below zero: no limit.
    static constexpr std::chrono::milliseconds kNoLimit{-1};

    explicit TDeadline(std::chrono::milliseconds timeout)
        : unlimited_(timeout < std::chrono::milliseconds::zero()),
          end_(Clock::now() + std::max(timeout, std::chrono::milliseconds::zero())) {}
    explicit TDeadline(Clock::time_point end) : unlimited_(false), end_(end) {}

    bool Unlimited() const { return unlimited_; }
    Clock::time_point End() const { return end_; }

    // The time left, rounded up, at least 0; kNoLimit without a limit.
    std::chrono::milliseconds Left() const {
        if (unlimited_)
            return kNoLimit;
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()),
                        std::chrono::milliseconds::zero());
    }
    // Left() as a system call's time-out in milliseconds: -1 without a limit.
    int LeftMs() const {
        return static_cast<int>(std::min<long long>(Left().count(), 1 << 30));
    }
    bool Over() const { return !unlimited_ && Clock::now() >= end_; }

private:
    bool unlimited_;
    Clock::time_point end_;
};

}  // namespace ortavo
