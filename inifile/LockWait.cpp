/*
 * Polls a non-blocking lock attempt on the calling thread until it gives a final result, the
 * deadline passes or the hook declines.
 */
#include "inifile/LockWait.h"

#include <algorithm>
#include <thread>

namespace ortavo {

int WaitForLock(const std::function<int()>& tryLock, std::chrono::steady_clock::time_point deadline,
                ILockWaitHook* hook, const TLockWaitCodes& codes) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const int result = tryLock();
        if (result != codes.busy)
            return result;
        // Rounded up, so 0.4 ms left still gives a 1 ms step; truncated to 0, it would time out
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return codes.timedOut;
        const auto step = std::min(left, kLockRetryInterval);
        if (hook == nullptr)
            std::this_thread::sleep_for(step);
        else if (!hook->Pass(step))
            return codes.givenUp;
    }
}

}  // namespace ortavo
