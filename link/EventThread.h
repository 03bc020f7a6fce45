#pragma once
// A port's event thread: waits for line events of one open device and hands each over to
// the main thread, blocking until the main thread has handled it. It holds the device only
// as an ILineEventSource, so it can wait, be stopped and discard at its end, but cannot
// read, write or change the line: all of that happens in the handler, on the main thread.
//
// Every operation but Failure() is called on the main thread.

#include "base/AnnotatedMutex.h"
#include "link/LineEventSource.h"
#include "base/ThreadAnnotations.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

namespace ortavo {

class THandOver;

class TEventThread {
public:
    using Clock = std::chrono::steady_clock;
    // Main thread, inside a hand-over: the events one wait brought, whether the line has
    // gone with them, and when the thread saw them. The hand-over of a gone line is the
    // thread's last use of the source: from inside it the handler may let the device go.
    using THandler = std::function<void(TComEvents events, bool lineGone, Clock::time_point arrived)>;

    // source must live until the thread has ended or has handed over that the line has
    // gone, handOver until the thread has ended. owner names the hand-overs' jobs (see
    // THandOver::RunningJobOf).
    TEventThread(ILineEventSource& source, THandOver& handOver, const void* owner,
                 THandler handler);
    TEventThread(const TEventThread&) = delete;
    TEventThread& operator=(const TEventThread&) = delete;
    ~TEventThread();  // joins a thread that has ended on its own

    // Starts waiting for the kinds in mask; no thread at all when mask is 0.
    void Start(TComEvents mask);
    // Stops the wait and runs the hand-overs queued before the thread saw the stop, until
    // it has ended; then joins it. Not inside one of its own hand-overs.
    void Stop();
    // Joins a thread that ends on its own (its line has gone).
    void Join();

    // Any thread: what ended the thread: a failure of a hand-over (what the handler threw)
    // or of the discard at its end. nullptr when none.
    std::exception_ptr Failure() const EXCLUDES(failureMutex_);

private:
    void Run(TComEvents mask);
    void KeepFailure(std::exception_ptr failure) EXCLUDES(failureMutex_);

    ILineEventSource& source_;
    THandOver& handOver_;
    const void* owner_;
    THandler handler_;
    std::thread thread_;
    // Set by the thread as its last step, read by the stop's drain under the hand-over's
    // lock, which the thread's Notify() after it takes: the drain cannot miss it.
    std::atomic<bool> ended_{true};
    mutable TMutex failureMutex_;
    std::exception_ptr failure_ GUARDED_BY(failureMutex_);
};

}  // namespace ortavo
