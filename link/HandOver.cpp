#include "HandOver.h"

#include "Deadline.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace ortavo {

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
    std::lock_guard lock(mutex_);
    waker_ = waker;
}

std::exception_ptr THandOver::Call(std::function<void()> job, const void* owner) {
    Job entry{std::move(job), owner, nullptr, false};
    IHandOverWaker* waker;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&entry);
        waker = waker_;
    }
    changed_.notify_all();
    // The waker must find the job queued, or the main thread could drain before it exists.
    if (waker)
        waker->WakeMainThread();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entry.done; });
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

// Runs the oldest queued job with the lock released and tells its caller it is done.
void THandOver::RunFront(std::unique_lock<std::mutex>& lock) {
    Job* job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    running_.push_back(job->owner);
    RunJob(job->run, job->failure);
    running_.pop_back();
    lock.lock();
    job->done = true;
    changed_.notify_all();
}

// A job run on another thread would break the one promise of the hand-over: that the
// event thread's calls run on the main thread.
void THandOver::RequireMainThread(const char* operation) const {
    if (std::this_thread::get_id() != mainThread_)
        throw std::logic_error(std::string("THandOver::") + operation +
                               " called on a thread other than the one that made the hand-over");
}

int THandOver::Drain() {
    RequireMainThread("Drain");
    int ran = 0;
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
        RunFront(lock);
        ++ran;
    }
    return ran;
}

void THandOver::DrainUntil(const std::function<bool()>& finished) {
    RequireMainThread("DrainUntil");
    std::unique_lock lock(mutex_);
    while (!finished()) {
        if (queue_.empty())
            changed_.wait(lock);
        else
            RunFront(lock);
    }
}

bool THandOver::DrainUntil(const std::function<bool()>& finished, std::chrono::milliseconds bound) {
    RequireMainThread("DrainUntil");
    const TDeadline deadline(bound);
    std::unique_lock lock(mutex_);
    while (!finished()) {
        // Looked at before each job too, so that a stream of jobs cannot outlast the bound.
        if (deadline.Over())
            return false;
        if (queue_.empty())
            changed_.wait_until(lock, deadline.End());
        else
            RunFront(lock);
    }
    return true;
}

bool THandOver::RunningJobOf(const void* owner) const {
    return std::find(running_.begin(), running_.end(), owner) != running_.end();
}

void THandOver::Notify() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

}  // namespace ortavo
