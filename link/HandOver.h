#pragma once
// The blocking hand-over from a port's event thread to the main thread.
//
// The event thread queues a call and blocks until the main thread has run it. The main
// thread runs queued calls only when it drains: from its message loop (the GUI wakes it
// through IHandOverWaker), inside modal loops, and while a close waits for an event thread
// to end. A command handler that does not drain therefore keeps received bytes to itself.
// The main thread is the one that made the hand-over: a drain on any other raises
// std::logic_error.

#include "base/AnnotatedMutex.h"
#include "base/ThreadAffinity.h"

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

namespace ortavo {

// Implemented by the GUI: make the main thread call THandOver::Drain() soon, from its
// message loop. Called on the event thread, so it must be thread-safe and must not block.
class IHandOverWaker {
public:
    virtual ~IHandOverWaker() = default;
    virtual void WakeMainThread() = 0;
};

class THandOver {
public:
    explicit THandOver(IHandOverWaker* waker = nullptr);
    THandOver(const THandOver&) = delete;
    THandOver& operator=(const THandOver&) = delete;
    ~THandOver();

    void SetWaker(IHandOverWaker* waker) EXCLUDES(mutex_);

    // Event thread: queue job, wake the main thread, block until the job has run there.
    // Returns what the job threw, or nullptr. owner names who queued it, for RunningJobOf.
    std::exception_ptr Call(std::function<void()> job, const void* owner = nullptr)
        EXCLUDES(mutex_);

    // Main thread: run every job queued so far. Returns how many ran.
    int Drain() EXCLUDES(mutex_);

    // Main thread: run queued jobs as they come until finished() holds. finished() is
    // evaluated under the hand-over's lock after every Notify() and every job.
    void DrainUntil(const std::function<bool()>& finished) EXCLUDES(mutex_);
    // The same for at most bound; returns whether finished() holds. For a caller that waits
    // on someone else's progress (a test on the device's reply, say), which may never come.
    bool DrainUntil(const std::function<bool()>& finished, std::chrono::milliseconds bound)
        EXCLUDES(mutex_);

    // Any thread: make a waiting DrainUntil evaluate its condition again.
    void Notify() EXCLUDES(mutex_);

    // Main thread: whether it is inside a job that owner queued (a job may drain too, so
    // jobs can nest). Such a job's caller waits for it, so it must not be waited for there.
    bool RunningJobOf(const void* owner) const;

private:
    struct Job;

    // Runs the oldest job with the lock released, and holds it again on return.
    void RunFront() REQUIRES(mutex_, thread_);

    // The main thread's: the drains and what they run.
    const TThreadAffinity thread_{"THandOver", "hand-over"};
    std::vector<const void*> running_ GUARDED_BY(thread_);  // owners of the jobs under way

    TMutex mutex_;  // the event threads' and the main thread's: every member below
    TCondition changed_;
    std::deque<Job*> queue_ GUARDED_BY(mutex_);
    IHandOverWaker* waker_ GUARDED_BY(mutex_);
};

}  // namespace ortavo
