#include "link/posix/EpollWatchCalls.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ortavo {
namespace {

constexpr std::uint32_t kLineDown = EPOLLHUP | EPOLLERR;
constexpr std::uint32_t kInput = EPOLLIN | EPOLLET | EPOLLEXCLUSIVE;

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

// One ready entry of either instance into ready; the wake-up is taken at once.
void Note(const epoll_event& event, int terminal, const TFileDescriptor& wakeUp,
          TWatchReady& ready) {
    if (event.data.fd != terminal) {
        Drain(wakeUp);
        ready.Woken = true;
    } else if (event.events & kLineDown) {
        ready.LineDown = true;
    } else {
        ready.Arrived = true;
    }
}

}  // namespace

// The event thread's interest in the terminal follows with its first WatchEvents, once its
// mask is known.
int TEpollWatchCalls::Setup() {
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

int TEpollWatchCalls::Waiting(int& count) {
    return ioctl(fd_, TIOCINQ, &count) < 0 ? errno : 0;
}

// EPOLLEXCLUSIVE cannot be changed on a registered descriptor, so a change of interest adds
// it anew. Adding makes epoll look at the terminal at once: bytes waiting then are told as
// if they had just arrived, and the watch's seen count sorts out old ones. Without input the
// interest still tells of the line going away.
// A raw terminal in non-blocking mode reads 0 only once it has hung up.
int TEpollWatchCalls::Read(char* buffer, int size, int& got) {
    got = 0;
    if (size <= 0)
        return 0;
    for (;;) {
        const ssize_t n = read(fd_, buffer, static_cast<std::size_t>(size));
        if (n > 0) {
            got = static_cast<int>(n);
            return 0;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return 0;
        return n == 0 ? EIO : errno;
    }
}

int TEpollWatchCalls::WatchEvents(bool input) {
    const int wanted = static_cast<int>(input ? kInput : EPOLLET);
    if (wanted == interest_)
        return 0;
    if (interest_ >= 0) {
        if (const int error = Watch(events_.Get(), EPOLL_CTL_DEL, fd_, 0))
            return error;
        interest_ = -1;
    }
    if (const int error =
            Watch(events_.Get(), EPOLL_CTL_ADD, fd_, static_cast<std::uint32_t>(wanted)))
        return error;
    interest_ = wanted;
    return 0;
}

int TEpollWatchCalls::WaitEvents(TWatchReady& ready) {
    ready = {};
    epoll_event got[2];
    const int n = epoll_wait(events_.Get(), got, 2, -1);
    if (n < 0)
        return errno == EINTR ? 0 : errno;
    for (int i = 0; i < n; ++i)
        Note(got[i], fd_, wake_, ready);
    return 0;
}

void TEpollWatchCalls::WakeEvents() {
    Signal(wake_);
}

int TEpollWatchCalls::WaitOwn(int timeoutMs, TWatchReady& ready) {
    ready = {};
    epoll_event got{};
    const int n = epoll_wait(own_.Get(), &got, 1, timeoutMs);
    if (n < 0)
        return errno == EINTR ? 0 : errno;
    if (n > 0)
        Note(got, fd_, kick_, ready);
    return 0;
}

void TEpollWatchCalls::WakeOwn() {
    Signal(kick_);
}

}  // namespace ortavo
