#include "tools/query/QueryLoop.h"

#include "base/posix/EndSignalSet.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int MsUntil(TQueryLoop::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - TQueryLoop::Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

}  // namespace

// The wake-up is an eventfd, written by the event thread (WakeMainThread) and read here;
// the signals come through a signalfd, or on a slot thread the stop descriptor stands for
// them. Both are watched in one poll, so the thread sleeps until one of them or the deadline.
struct TQueryLoop::Descriptors {
    int wake = -1;
    int signals = -1;
    int stop = -1;  // not owned

    Descriptors() = default;
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors() {
        if (wake >= 0)
            ::close(wake);
        if (signals >= 0)
            ::close(signals);
    }
};

TQueryLoop::TQueryLoop() : fds_(std::make_unique<Descriptors>()) {
    // A signal the tool was started with ignored (nohup's SIGHUP, SIGINT in a background job)
    // stays ignored, and so does SIGPIPE, which main ignores to see a closed output as a
    // failed write.
    const sigset_t set = EndSignalsAtDefault();
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr)) {
        errno = error;
        Fail("Cannot block the end signals");
    }
    fds_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fds_->wake < 0)
        Fail("Cannot make the wake-up descriptor");
    fds_->signals = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fds_->signals < 0)
        Fail("Cannot make the signal descriptor");
    handOver_.SetWaker(this);
}

TQueryLoop::TQueryLoop(TStopHandle stop) : fds_(std::make_unique<Descriptors>()) {
    fds_->stop = stop;
    fds_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fds_->wake < 0)
        Fail("Cannot make the wake-up descriptor");
    handOver_.SetWaker(this);
}

TQueryLoop::~TQueryLoop() {
    handOver_.SetWaker(nullptr);
}

void TQueryLoop::WakeMainThread() {
    const std::uint64_t one = 1;
    // Fails only when the counter is at its limit, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t put = ::write(fds_->wake, &one, sizeof one);
}

void TQueryLoop::WaitOnce(Clock::time_point deadline) {
    const bool slot = fds_->stop >= 0;
    pollfd fds[2] = {{fds_->wake, POLLIN, 0}, {slot ? fds_->stop : fds_->signals, POLLIN, 0}};
    if (::poll(fds, 2, MsUntil(deadline)) < 0) {
        if (errno == EINTR)
            return;
        Fail("poll");
    }
    // The stop is left unread: it is every slot's, and stays readable for all of them.
    if (slot && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
        stopped_ = true;
    } else if (fds[1].revents & POLLIN) {
        signalfd_siginfo info;
        while (::read(fds_->signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (endSignal_ == 0)
                endSignal_ = static_cast<int>(info.ssi_signo);
        }
    }
    if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(fds_->wake, &count, sizeof count);
        handOver_.Drain();
    }
}

}  // namespace ortavo::query
