#pragma once
// The end of a bounded wait, or none.

#include <algorithm>
#include <chrono>

namespace ortavo {

// Milliseconds left until deadline, at least 0; -1 (no limit) when timeoutMs < 0.
class TDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit TDeadline(long long timeoutMs)
        : unlimited_(timeoutMs < 0),
          end_(Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0LL))) {}

    int LeftMs() const {
        if (unlimited_)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }
    bool Over() const { return LeftMs() == 0; }

private:
    bool unlimited_;
    Clock::time_point end_;
};

}  // namespace ortavo
