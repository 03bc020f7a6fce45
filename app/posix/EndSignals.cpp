/*
 * Turns blocked end signals into a single callback on Qt's event loop. Hold() blocks the set, and
 * threads started afterwards inherit that mask, so the signals stay pending until they are read
 * from a signalfd. The constructor watches that descriptor with a notifier, which hands the first
 * signal's number to onSignal. If the held set is empty, nothing is watched.
 */
#include "app/EndSignals.h"

#include "base/posix/EndSignalSet.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <QSocketNotifier>

namespace ortavo {
namespace {

// What Hold() blocked; empty until it runs.
sigset_t held = [] {
    sigset_t none;
    sigemptyset(&none);
    return none;
}();

// The signal descriptor, closed after the notifier that watches it is gone.
class TSignalDescriptor {
public:
    explicit TSignalDescriptor(int fd) : fd_(fd) {}
    TSignalDescriptor(const TSignalDescriptor&) = delete;
    TSignalDescriptor& operator=(const TSignalDescriptor&) = delete;
    ~TSignalDescriptor() { close(fd_); }

    // The first of the signals waiting, 0 when none; reads them all, so that the
    // descriptor's readiness ends.
    int TakeWaiting() const {
        int first = 0;
        signalfd_siginfo info;
        // Ends when the non-blocking descriptor has nothing left; a blocking one would hang the
        // event loop here.
        while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            if (first == 0)
                first = static_cast<int>(info.ssi_signo);
        return first;
    }

private:
    int fd_;
};

}  // namespace

void TEndSignals::Hold() {
    held = EndSignalsAtDefault();
    // pthread_sigmask returns its error number and does not set errno.
    if (const int error = pthread_sigmask(SIG_BLOCK, &held, nullptr))
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
}

struct TEndSignals::TWatch {
    TWatch(int fd, TOnSignal onSignal)
        : descriptor(fd), notifier(fd, QSocketNotifier::Read), onSignal(std::move(onSignal)) {
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] { Take(); });
    }

    void Take() {
        const int signal = descriptor.TakeWaiting();
        if (signal == 0 || taken)
            return;
        // Set before the call, so an activation during onSignal cannot call it again.
        taken = true;
        onSignal(signal);
    }

    // Declared before notifier, so it is destroyed, and the descriptor closed, after it.
    TSignalDescriptor descriptor;
    QSocketNotifier notifier;
    TOnSignal onSignal;
    bool taken = false;
};

TEndSignals::TEndSignals(TOnSignal onSignal) {
    if (sigisemptyset(&held))
        return;
    const int fd = signalfd(-1, &held, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "signalfd");
    watch_ = std::make_unique<TWatch>(fd, std::move(onSignal));
}

TEndSignals::~TEndSignals() = default;

}  // namespace ortavo
