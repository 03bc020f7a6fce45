#include "link/EventThread.h"

#include "link/HandOver.h"

#include <utility>

namespace ortavo {

TEventThread::TEventThread(ILineEventSource& source, THandOver& handOver, const void* owner,
                           THandler handler)
    : source_(source), handOver_(handOver), owner_(owner), handler_(std::move(handler)) {}

TEventThread::~TEventThread() {
    Join();
}

void TEventThread::Start(TComEvents mask) {
    if (mask == 0)
        return;
    ended_ = false;
    thread_ = std::thread(&TEventThread::Run, this, mask);
}

void TEventThread::Stop() {
    if (!thread_.joinable())
        return;
    source_.StopWaiting();
    // A hand-over the thread queued before it saw the stop is run here.
    handOver_.DrainUntil([this] { return ended_.load(); });
    thread_.join();
}

void TEventThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

std::exception_ptr TEventThread::Failure() const {
    TMutexLock lock(failureMutex_);
    return failure_;
}

void TEventThread::KeepFailure(std::exception_ptr failure) {
    TMutexLock lock(failureMutex_);
    if (!failure_)
        failure_ = std::move(failure);
}

// A failure inside a hand-over ends the thread: no further events reach the main thread in
// this open period. A line that has gone away is handed over once and then no longer
// watched: once that hand-over has run, source_ may be gone (the port closes its device
// there), so nothing below the loop may touch it on that way.
void TEventThread::Run(TComEvents mask) {
    bool lineGone = false;
    for (;;) {
        const TLineEvents got = source_.WaitEvent(mask);
        if (got.Stopped)
            break;
        // A line that has gone away is always handed over: the port closes itself there.
        if (got.Events != 0 || got.LineGone) {
            const Clock::time_point arrived = Clock::now();
            auto job = [this, got, arrived] {
                // Kept on the main thread already, so that it can be seen as soon as the
                // drain that ran the hand-over returns.
                try {
                    handler_(got.Events, got.LineGone, arrived);
                } catch (...) {
                    KeepFailure(std::current_exception());
                    throw;
                }
            };
            if (handOver_.Call(job, owner_)) {
                lineGone = got.LineGone;
                break;
            }
        }
        if (got.LineGone) {
            lineGone = true;
            break;
        }
    }
    // A device that has gone away refuses the discard; there is nothing left to discard,
    // and the device itself may have gone with its hand-over.
    if (!lineGone) {
        try {
            source_.DiscardAtEnd();
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    ended_ = true;
    handOver_.Notify();
}

}  // namespace ortavo
