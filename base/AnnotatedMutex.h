#pragma once
// A mutex, its scoped lock and a condition variable that clang's thread-safety analysis can
// follow (ThreadAnnotations.h): libstdc++'s std::mutex carries no annotations, so members
// GUARDED_BY one could not be checked.

#include "base/ThreadAnnotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ortavo {

class CAPABILITY("mutex") TMutex {
public:
    TMutex() = default;
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    void Lock() ACQUIRE() { mutex_.lock(); }
    void Unlock() RELEASE() { mutex_.unlock(); }

private:
    friend class TCondition;
    std::mutex mutex_;
};

// Holds mutex from its construction to the end of its scope.
class SCOPED_CAPABILITY TMutexLock {
public:
    explicit TMutexLock(TMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~TMutexLock() RELEASE() { mutex_.Unlock(); }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

private:
    TMutex& mutex_;
};

// Waits release the mutex while they sleep and hold it again when they return; a wait may
// also return without a notification, so callers look at their condition in a loop.
class TCondition {
public:
    TCondition() = default;
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    void Wait(TMutex& mutex) REQUIRES(mutex) {
        std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
        changed_.wait(lock);
        lock.release();
    }
    // Also returns once end has passed.
    void WaitUntil(TMutex& mutex, std::chrono::steady_clock::time_point end) REQUIRES(mutex) {
        std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
        changed_.wait_until(lock, end);
        lock.release();
    }
    void NotifyAll() { changed_.notify_all(); }

private:
    std::condition_variable changed_;
};

}  // namespace ortavo
