#include "InputWatch.h"

#include "Deadline.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ortavo {
namespace {

constexpr std::uint32_t kLineDown = EPOLLHUP | EPOLLERR;

int Waiting(int fd, int& count) {
    return ioctl(fd, TIOCINQ, &count) < 0 ? errno : 0;
}

int Watch(int epoll, int op, int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return epoll_ctl(epoll, op, fd, &event) < 0 ? errno : 0;
}

int MakeEpoll(TFileDescriptor& epoll) {
    epoll = TFileDescriptor(epoll_create1(EPOLL_CLOEXEC));
    return epoll.Valid() ? 0 : errno;
}

}  // namespace

TInputWatch::TInputWatch(int fd) : fd_(fd) {}

int TInputWatch::Setup() {
    wake_ = TFileDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_.Valid())
        return errno;
    if (const int error = MakeEpoll(events_))
        return error;
    if (const int error = MakeEpoll(own_))
        return error;
    if (const int error = Watch(events_.Get(), EPOLL_CTL_ADD, wake_.Get(), EPOLLIN))
        return error;
    // Input is added by the first Wait, once the mask is known.
    if (const int error = Watch(events_.Get(), EPOLL_CTL_ADD, fd_, EPOLLET))
        return error;
    watched_ = 0;
    return Watch(own_.Get(), EPOLL_CTL_ADD, fd_, EPOLLIN | EPOLLET);
}

// Giving the interest input again makes epoll look at the terminal at once: bytes waiting
// then are reported as if they had just arrived, and the seen count sorts out old ones.
int TInputWatch::WatchLocked() {
    const int wanted = (watchInput_ && !paused_) ? static_cast<int>(EPOLLIN) : 0;
    if (wanted == watched_)
        return 0;
    if (const int error = Watch(events_.Get(), EPOLL_CTL_MOD, fd_,
                                static_cast<std::uint32_t>(wanted) | EPOLLET)) {
        watched_ = -1;
        return error;
    }
    watched_ = wanted;
    return 0;
}

TLineEvents TInputWatch::Wait(TComEvents mask) {
    TLineEvents gone;
    gone.Events = mask & evError;
    gone.LineGone = true;
    {
        std::lock_guard lock(mutex_);
        watchInput_ = (mask & evRxChar) != 0;
        if (WatchLocked() != 0)
            return gone;
    }
    // No time-out: the thread sleeps until a byte arrives, the line goes away or the stop.
    for (;;) {
        if (stopped_) {
            TLineEvents events;
            events.Stopped = true;
            return events;
        }
        epoll_event ready[2];
        const int n = epoll_wait(events_.Get(), ready, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return gone;
        }
        for (int i = 0; i < n; ++i) {
            if (ready[i].data.fd != fd_)
                continue;  // the wake-up: stopped_ is looked at above
            if (ready[i].events & kLineDown)
                return gone;
            std::lock_guard lock(mutex_);
            int count = 0;
            if (Waiting(fd_, count) != 0)
                return gone;
            // An arrival the main thread has read already, or a look at old bytes.
            if (count <= reported_)
                continue;
            reported_ = count;
            TLineEvents events;
            events.Events = evRxChar;
            return events;
        }
    }
}

void TInputWatch::Stop() {
    stopped_ = true;
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing more to say.
    [[maybe_unused]] const auto written = write(wake_.Get(), &one, sizeof one);
}

void TInputWatch::Consumed(int count) {
    std::lock_guard lock(mutex_);
    oldBytes_ = std::max(oldBytes_ - count, 0);
    reported_ = 0;
    paused_ = false;
    // Forces the look at what is still waiting.
    watched_ = -1;
    WatchLocked();
}

void TInputWatch::Flushed() {
    std::lock_guard lock(mutex_);
    oldBytes_ = 0;
    reported_ = 0;
}

int TInputWatch::WaitFor(int count, std::chrono::milliseconds timeout, bool resume,
                         TWaitResult& result) {
    result = {};
    result.Ready = count <= 0;
    if (result.Ready)
        return 0;
    // Bytes that have come since the last wait wake the instance at once; only older ones
    // have to be counted first.
    bool oldBytesMayWait = false;
    {
        std::lock_guard lock(mutex_);
        oldBytesMayWait = oldBytes_ > 0;
    }
    if (oldBytesMayWait) {
        if (const int error = CheckWaiting(count, result); error != 0 || result.Ready)
            return error;
    }
    {
        std::lock_guard lock(mutex_);
        paused_ = true;
        if (const int error = WatchLocked()) {
            paused_ = false;
            return error;
        }
    }
    const int error = WaitUntilWaiting(count, timeout, result);
    if (error == 0 && result.Ready && !resume)
        return 0;
    // Bytes that came meanwhile are the event thread's again. A failure to say so can only
    // mean a line that has gone away, which the event thread reports itself.
    std::lock_guard lock(mutex_);
    paused_ = false;
    WatchLocked();
    return error;
}

// Each arrival wakes the instance once; the count decides. An arrival since the caller's
// count is in the instance already, so the wait comes first. A hang-up ends the wait.
int TInputWatch::WaitUntilWaiting(int count, std::chrono::milliseconds timeout,
                                  TWaitResult& result) {
    const TDeadline deadline(std::max(timeout, std::chrono::milliseconds::zero()));
    for (;;) {
        const int leftMs = deadline.LeftMs();
        if (leftMs == 0)
            return 0;
        epoll_event event{};
        const int n = epoll_wait(own_.Get(), &event, 1, leftMs);
        if (n < 0 && errno != EINTR)
            return errno;
        const int error = CheckWaiting(count, result);
        // The arrivals of the bytes waiting now are taken from the instance.
        if (n > 0) {
            std::lock_guard lock(mutex_);
            oldBytes_ = error == 0 ? result.Waiting : 1 << 30;
        }
        if (error != 0 || result.Ready)
            return error;
        if (n > 0 && (event.events & kLineDown))
            return EIO;
    }
}

int TInputWatch::CheckWaiting(int count, TWaitResult& result) const {
    const int error = Waiting(fd_, result.Waiting);
    result.Ready = error == 0 && result.Waiting >= count;
    return error;
}

}  // namespace ortavo
