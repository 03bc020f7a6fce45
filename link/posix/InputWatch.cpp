#include "InputWatch.h"

#include "EComPort.h"
#include "LineTermios.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ortavo {
namespace {

constexpr int kMaxMinimum = 255;  // VMIN is one byte
constexpr short kLineDown = POLLHUP | POLLERR | POLLNVAL;

using Clock = std::chrono::steady_clock;

int Waiting(int fd, int& count) {
    return ioctl(fd, TIOCINQ, &count) < 0 ? errno : 0;
}

int WaitingOrRaise(int fd) {
    int count = 0;
    if (const int error = Waiting(fd, count))
        throw EComPort(CE_ClearComFailed, error);
    return count;
}

}  // namespace

TInputWatch::TInputWatch(int fd) : fd_(fd), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_.Valid())
        throw EComPort(CE_OpenFailed, errno);
}

int TInputWatch::WantedMinimumLocked() const {
    if (waitingFor_ > 0)
        return waitingFor_;
    return std::min(seen_ + 1, kMaxMinimum);
}

int TInputWatch::ApplyMinimumLocked() {
    const int wanted = WantedMinimumLocked();
    if (wanted == applied_)
        return 0;
    if (const int error = SetReadMinimum(fd_, wanted)) {
        applied_ = -1;
        return error;
    }
    applied_ = wanted;
    return 0;
}

void TInputWatch::ChangeTermios(const std::function<void(int readMinimum)>& change) {
    std::lock_guard lock(mutex_);
    const int wanted = WantedMinimumLocked();
    applied_ = -1;
    change(wanted);
    applied_ = wanted;
}

TLineEvents TInputWatch::Gone(TComEvents mask) const {
    TLineEvents events;
    events.Events = mask & evError;
    events.LineGone = true;
    return events;
}

// No time-out: the thread sleeps in poll until a byte arrives, the line goes away, or the
// wake-up descriptor says that the stop came or the watch's rules changed.
TLineEvents TInputWatch::Wait(TComEvents mask) {
    for (;;) {
        if (stopped_) {
            TLineEvents events;
            events.Stopped = true;
            return events;
        }
        bool watchInput = false;
        {
            std::lock_guard lock(mutex_);
            watchInput = (mask & evRxChar) && waitingFor_ == 0 && seen_ < kMaxMinimum;
            // A VMIN that did not take would leave poll ready for old bytes: a spin.
            if (watchInput && ApplyMinimumLocked() != 0)
                return Gone(mask);
        }
        pollfd fds[2] = {{fd_, static_cast<short>(watchInput ? POLLIN : 0), 0},
                         {wake_.Get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Gone(mask);
        }
        if (fds[1].revents & POLLIN) {
            DrainWake();
            continue;
        }
        if (fds[0].revents & kLineDown)
            return Gone(mask);
        if (fds[0].revents & POLLIN) {
            int count = 0;
            if (Waiting(fd_, count) != 0)
                return Gone(mask);
            std::lock_guard lock(mutex_);
            if (count > seen_) {
                TLineEvents events;
                events.Events = evRxChar;
                return events;
            }
            // Ready without a new byte: someone else changed VMIN. Set it again.
            applied_ = -1;
        }
    }
}

void TInputWatch::Stop() {
    stopped_ = true;
    Wake();
}

void TInputWatch::Seen(int unread) {
    {
        std::lock_guard lock(mutex_);
        seen_ = std::max(unread, 0);
    }
    Wake();
}

void TInputWatch::Consumed() {
    {
        std::lock_guard lock(mutex_);
        if (seen_ == 0)
            return;
        seen_ = 0;
    }
    Wake();
}

bool TInputWatch::WaitFor(int count, int timeoutMs) {
    if (count <= 0)
        return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (WaitingOrRaise(fd_) >= count)
        return true;
    {
        std::lock_guard lock(mutex_);
        waitingFor_ = std::min(count, kMaxMinimum);
        if (const int error = ApplyMinimumLocked()) {
            waitingFor_ = 0;
            throw EComPort(CE_ClearComFailed, error);
        }
    }
    // Puts back the VMIN that watching needs. Its failure is not raised from here: it can only
    // mean a line that has gone away, which the event thread reports (it sets VMIN again
    // itself before it watches input) and every later operation raises.
    struct Restore {
        TInputWatch& watch;
        ~Restore() {
            {
                std::lock_guard lock(watch.mutex_);
                watch.waitingFor_ = 0;
                watch.ApplyMinimumLocked();
            }
            watch.Wake();
        }
    } restore{*this};
    for (;;) {
        const int waiting = WaitingOrRaise(fd_);
        if (waiting >= count)
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        int slice = static_cast<int>(left.count());
        // Beyond VMIN's reach poll stays ready: look again in short steps instead.
        const bool beyondMinimum = waiting >= kMaxMinimum;
        pollfd fd{fd_, static_cast<short>(beyondMinimum ? 0 : POLLIN), 0};
        if (beyondMinimum)
            slice = std::min(slice, 10);
        const int ready = poll(&fd, 1, slice);
        if (ready < 0 && errno != EINTR)
            throw EComPort(CE_ClearComFailed, errno);
        if (ready > 0 && (fd.revents & kLineDown)) {
            if (WaitingOrRaise(fd_) >= count)
                return true;
            throw EComPort(CE_ClearComFailed, EIO);
        }
    }
}

void TInputWatch::Wake() {
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing more to say.
    [[maybe_unused]] const auto written = write(wake_.Get(), &one, sizeof one);
}

void TInputWatch::DrainWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = read(wake_.Get(), &count, sizeof count);
}

}  // namespace ortavo
