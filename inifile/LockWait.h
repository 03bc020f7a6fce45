#pragma once
// A bounded wait for a lock that the system itself can only wait for without a bound (flock,
// LockFileEx on a plain handle).

#include <chrono>
#include <functional>

namespace ortavo {

// How long a load or a store of a settings file waits for another one's lock: far longer than
// any store takes, short enough that a holder that never lets go (a stopped process, or anyone
// who may read the file and locks it) fails the operation instead of hanging the window.
inline constexpr std::chrono::milliseconds kSettingsLockWait{10000};

// Calls lock, which blocks until it holds the lock and returns 0 or its error code, and waits
// at most wait for it. lock runs on a thread of its own, so it must work on a duplicate of the
// caller's descriptor or handle, which both closures own. When the wait runs out, that thread
// is left behind and calls giveBack as soon as lock succeeds after all: the caller goes on,
// and the one thing a holder that never lets go costs is that thread. The closures are gone
// (the duplicate closed) before this returns lock's result. Returns timedOut when the wait
// ran out, the system's code when no thread could be started.
int WaitForLock(std::function<int()> lock, std::function<void()> giveBack,
                std::chrono::milliseconds wait, int timedOut);

}  // namespace ortavo
