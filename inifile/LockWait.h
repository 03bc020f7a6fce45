#pragma once
// A bounded wait for a lock that can only be asked for without blocking (flock with LOCK_NB):
// tries at intervals until a deadline, and hands the time between the tries to the waiting
// caller, so that a window can stay live while it waits. Nothing outlives the wait: no
// thread is left blocked in the system, and a wait that ran out holds and costs nothing.

#include <chrono>
#include <functional>

namespace ortavo {

// How long a load or a store of a settings file waits for another one's lock: far longer than
// any store takes, short enough that a holder that never lets go (a stopped process, or anyone
// who may read the file and locks it) fails the operation instead of hanging the window.
inline constexpr std::chrono::milliseconds kSettingsLockWait{10000};

// The time between two tries: a lock that is let go is taken at most this much later, and a
// wait of kSettingsLockWait wakes 200 times.
inline constexpr std::chrono::milliseconds kLockRetryInterval{50};

// What a waiting caller does between two tries, on the waiting thread; a window processes
// its repaints and its close there.
class ILockWaitHook {
public:
    // Lets at most upTo pass (less is fine: the next try only comes sooner). Returns false to
    // give the wait up, as a window does once it is being closed.
    virtual bool Pass(std::chrono::milliseconds upTo) = 0;

protected:
    ~ILockWaitHook() = default;
};

// How a load or a store waits for another one's lock.
struct TLockWait {
    std::chrono::milliseconds Limit = kSettingsLockWait;
    ILockWaitHook* Hook = nullptr;  // none: the thread sleeps between the tries
};

// The codes WaitForLock gives back besides the lock's own.
struct TLockWaitCodes {
    int busy;      // what tryLock returns while another holds the lock
    int timedOut;  // the deadline passed first
    int givenUp;   // the hook gave the wait up
};

// Calls tryLock, which returns 0 once it holds the lock, codes.busy while another holds it,
// or another error code, until it returns anything but busy or the deadline passes; tries at
// least once. Between the tries the hook (or a sleep) passes the time, kLockRetryInterval at
// most at a time and never beyond the deadline. Returns tryLock's last result, or
// codes.timedOut or codes.givenUp; the lock is held only when it returns 0.
int WaitForLock(const std::function<int()>& tryLock, std::chrono::steady_clock::time_point deadline,
                ILockWaitHook* hook, const TLockWaitCodes& codes);

}  // namespace ortavo
