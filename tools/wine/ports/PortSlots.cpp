/*
 * Hands out numbers from a mutex-guarded ordered set, lowest first, and blocks callers while the
 * set is empty.
 */
#include "tools/wine/ports/PortSlots.h"

namespace ortavo::wineports {

TPortSlots::TPortSlots(int first, int count) {
    for (int n = first; n < first + count; ++n)
        free_.insert(n);
}

int TPortSlots::Acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !free_.empty(); });
    const int number = *free_.begin();
    free_.erase(free_.begin());
    return number;
}

void TPortSlots::Release(int number) {
    {
        std::lock_guard lock(mutex_);
        free_.insert(number);
    }
    // One number came back, so waking one waiter is enough.
    freed_.notify_one();
}

}  // namespace ortavo::wineports
