#include "link/HandOver.h"

#include "link/Deadline.h"

#include <algorithm>
#include <utility>

namespace ortavo {

// done is read and written under the hand-over's lock; failure is written by the main thread
// before done and read by the caller after it.
struct THandOver::Job {
    std::function<void()> run;
    const void* owner;
    std::exception_ptr failure;
    bool done = false;
};

THandOver::THandOver(IHandOverWaker* waker) : waker_(waker) {}

// Jobs live on the stack of the thread blocked in Call(), which cannot return before its
// job has run, so nothing is left to release here.
THandOver::~THandOver() = default;

void THandOver::SetWaker(IHandOverWaker* waker) {
    TMutexLock lock(mutex_);
    waker_ = waker;
}

std::exception_ptr THandOver::Call(std::function<void()> job, const void* owner) {
    Job entry{std::move(job), owner, nullptr, false};
    IHandOverWaker* waker;
    {
        TMutexLock lock(mutex_);
        queue_.push_back(&entry);
        waker = waker_;
    }
    changed_.NotifyAll();
    // The waker must find the job queued, or the main thread could drain before it exists.
    if (waker)
        waker->WakeMainThread();
    TMutexLock lock(mutex_);
    while (!entry.done)
        changed_.Wait(mutex_);
    return entry.failure;
}

namespace {

// Runs a job on the calling (main) thread; what it throws goes back to the waiting caller.
void RunJob(const std::function<void()>& run, std::exception_ptr& failure) {
    try {
        run();
    } catch (...) {
        failure = std::current_exception();
    }
}

}  // namespace

// Tells its caller it is done.
void THandOver::RunFront() {
    Job* job = queue_.front();
    queue_.pop_front();
    running_.push_back(job->owner);
    mutex_.Unlock();
    RunJob(job->run, job->failure);
    mutex_.Lock();
    running_.pop_back();
    job->done = true;
    changed_.NotifyAll();
}

// A job run on another thread would break the one promise of the hand-over: that the
// event thread's calls run on the main thread.
int THandOver::Drain() {
    thread_.Require("Drain");
    int ran = 0;
    TMutexLock lock(mutex_);
    while (!queue_.empty()) {
        RunFront();
        ++ran;
    }
    return ran;
}

void THandOver::DrainUntil(const std::function<bool()>& finished) {
    thread_.Require("DrainUntil");
    TMutexLock lock(mutex_);
    while (!finished()) {
        if (queue_.empty())
            changed_.Wait(mutex_);
        else
            RunFront();
    }
}

bool THandOver::DrainUntil(const std::function<bool()>& finished, std::chrono::milliseconds bound) {
    thread_.Require("DrainUntil");
    const TDeadline deadline(bound);
    TMutexLock lock(mutex_);
    while (!finished()) {
        // Looked at before each job too, so that a stream of jobs cannot outlast the bound.
        if (deadline.Over())
            return false;
        if (queue_.empty())
            changed_.WaitUntil(mutex_, deadline.End());
        else
            RunFront();
    }
    return true;
}

bool THandOver::RunningJobOf(const void* owner) const {
    thread_.Require("RunningJobOf");
    return std::find(running_.begin(), running_.end(), owner) != running_.end();
}

void THandOver::Notify() {
    TMutexLock lock(mutex_);
    changed_.NotifyAll();
}

}  // namespace ortavo
