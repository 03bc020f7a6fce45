#include "InputWatch.h"

#include "Deadline.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace ortavo {
namespace {

constexpr std::uint32_t kLineDown = EPOLLHUP | EPOLLERR;
constexpr std::uint32_t kInput = EPOLLIN | EPOLLET | EPOLLEXCLUSIVE;
// oldBytes_ when nothing tells how many bytes came before the main thread's last wait.
constexpr int kUnknownBytes = 1 << 30;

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

int MakeEventFd(TFileDescriptor& event) {
    event = TFileDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return event.Valid() ? 0 : errno;
}

// A full counter already means "wake up"; nothing more to say.
void Signal(const TFileDescriptor& event) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(event.Get(), &one, sizeof one);
}

void Drain(const TFileDescriptor& event) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = read(event.Get(), &count, sizeof count);
}

}  // namespace

TInputWatch::TInputWatch(int fd) : fd_(fd) {}

// The main thread's instance watches the terminal first, so that it comes first among the
// exclusive watchers; the event thread's interest follows with its first Wait, once the mask
// is known.
int TInputWatch::Setup() {
    if (const int error = MakeEventFd(wake_))
        return error;
    if (const int error = MakeEventFd(kick_))
        return error;
    if (const int error = MakeEpoll(events_))
        return error;
    if (const int error = MakeEpoll(own_))
        return error;
    if (const int error = Watch(own_.Get(), EPOLL_CTL_ADD, fd_, kInput))
        return error;
    if (const int error = Watch(own_.Get(), EPOLL_CTL_ADD, kick_.Get(), EPOLLIN))
        return error;
    return Watch(events_.Get(), EPOLL_CTL_ADD, wake_.Get(), EPOLLIN);
}

// EPOLLEXCLUSIVE cannot be changed on a registered descriptor, so a change of interest adds
// it anew. Adding makes epoll look at the terminal at once: bytes waiting then are reported
// as if they had just arrived, and the seen count sorts out old ones. Without input the
// interest still reports the line going away.
int TInputWatch::WatchInput(bool input) {
    const int wanted = static_cast<int>(input ? kInput : EPOLLET);
    if (wanted == interest_)
        return 0;
    if (interest_ >= 0) {
        if (const int error = Watch(events_.Get(), EPOLL_CTL_DEL, fd_, 0))
            return error;
        interest_ = -1;
    }
    if (const int error = Watch(events_.Get(), EPOLL_CTL_ADD, fd_, static_cast<std::uint32_t>(wanted)))
        return error;
    interest_ = wanted;
    return 0;
}

TLineEvents TInputWatch::Wait(TComEvents mask) {
    TLineEvents gone;
    gone.Events = mask & evError;
    gone.LineGone = true;
    const bool input = (mask & evRxChar) != 0;
    if (WatchInput(input) != 0)
        return gone;
    // No time-out: the thread sleeps until a byte arrives, the line goes away, a look is
    // asked for, or the stop.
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
        bool arrived = false;
        bool look = false;
        for (int i = 0; i < n; ++i) {
            if (ready[i].data.fd != fd_) {
                Drain(wake_);
                std::lock_guard lock(mutex_);
                look = std::exchange(look_, false) || look;
                continue;
            }
            if (ready[i].events & kLineDown)
                return gone;
            arrived = true;
        }
        if (!input || !(arrived || look))
            continue;
        std::lock_guard lock(mutex_);
        if (!MayReportLocked(arrived))
            continue;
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

// During a hold the bytes are the main thread's; its hold's end asks for another look if
// they came after its last count. An arrival normally reaches the event thread during a hold
// only while the main thread is not asleep in its wait (its instance has the arrival then);
// the kick is for a kernel that wakes the watchers in another order, and the main thread
// counts again before it sleeps when something was left alone since its last count.
bool TInputWatch::MayReportLocked(bool arrived) {
    if (held_) {
        skipped_ = true;
        if (arrived && mainAsleep_)
            Signal(kick_);
        return false;
    }
    // Had the main thread's instance missed the arrival, its next wait asks the driver first.
    if (arrived)
        oldBytes_ = kUnknownBytes;
    return true;
}

void TInputWatch::Stop() {
    stopped_ = true;
    Signal(wake_);
}

void TInputWatch::NudgeLocked() {
    look_ = true;
    Signal(wake_);
}

void TInputWatch::Hold() {
    std::lock_guard lock(mutex_);
    HoldLocked();
}

void TInputWatch::HoldLocked() {
    if (!held_) {
        skipped_ = false;
        heldWaiting_ = -1;
    }
    held_ = true;
}

void TInputWatch::Release() {
    std::lock_guard lock(mutex_);
    EndHoldLocked(0);
}

// Arrivals during the main thread's wait reached its instance only, so the event thread is
// told of bytes the main thread leaves waiting, and of a failure (a line that has gone away
// fails the look too). Nothing is said when nothing waits: the common case of a reply read
// whole needs no system call.
void TInputWatch::EndHoldLocked(int waiting) {
    if (!held_)
        return;
    held_ = false;
    if (skipped_ || waiting != 0)
        NudgeLocked();
    skipped_ = false;
}

void TInputWatch::Consumed(int count) {
    std::lock_guard lock(mutex_);
    oldBytes_ = std::max(oldBytes_ - count, 0);
    if (held_) {
        EndHoldLocked(heldWaiting_ < 0 ? -1 : std::max(heldWaiting_ - count, 0));
    } else if (count < reported_) {
        // Bytes the event thread reported are still there.
        NudgeLocked();
    }
    // Bytes that arrived after the event thread's look have their arrival in its instance.
    reported_ = 0;
}

void TInputWatch::Flushed() {
    std::lock_guard lock(mutex_);
    oldBytes_ = 0;
    reported_ = 0;
}

int TInputWatch::WaitFor(int count, std::chrono::milliseconds timeout, bool resume,
                         TWaitResult& result) {
    result = {};
    bool oldBytesMayWait = false;
    {
        std::lock_guard lock(mutex_);
        HoldLocked();
        oldBytesMayWait = oldBytes_ > 0;
    }
    result.Ready = count <= 0;
    int error = 0;
    // Bytes that have come since the last wait wake the instance at once; only older ones
    // have to be counted first.
    if (!result.Ready && oldBytesMayWait)
        error = CountHeld(count, result);
    if (error == 0 && !result.Ready)
        error = WaitUntilWaiting(count, timeout, result);
    std::lock_guard lock(mutex_);
    if (error == 0 && result.Ready && !resume) {
        heldWaiting_ = result.Waiting;
        return 0;
    }
    EndHoldLocked(error != 0 ? -1 : result.Waiting);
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
        // What the event thread left alone since the last count may not be in the instance.
        bool recount = false;
        {
            std::lock_guard lock(mutex_);
            recount = skipped_;
            mainAsleep_ = !recount;
        }
        epoll_event event{};
        const int n = recount ? 0 : epoll_wait(own_.Get(), &event, 1, leftMs);
        if (n < 0 && errno != EINTR)
            return errno;
        const bool kicked = n > 0 && event.data.fd != fd_;
        if (kicked)
            Drain(kick_);
        const int error = CountHeld(count, result);
        // The arrivals of the bytes waiting now are taken from the instance.
        if (n > 0 && !kicked) {
            std::lock_guard lock(mutex_);
            oldBytes_ = error == 0 ? result.Waiting : kUnknownBytes;
        }
        if (error != 0 || result.Ready)
            return error;
        if (n > 0 && !kicked && (event.events & kLineDown))
            return EIO;
    }
}

// Under the lock, so that an arrival the event thread leaves alone from now on is one that
// this count may have missed.
int TInputWatch::CountHeld(int count, TWaitResult& result) {
    std::lock_guard lock(mutex_);
    const int error = Waiting(fd_, result.Waiting);
    result.Ready = error == 0 && result.Waiting >= count;
    skipped_ = false;
    mainAsleep_ = false;
    return error;
}

}  // namespace ortavo
