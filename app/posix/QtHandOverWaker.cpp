#include "app/QtHandOverWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <QSocketNotifier>

namespace ortavo {

TQtHandOverWaker::TQtHandOverWaker(THandOver& handOver)
    : handOver_(handOver), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!wakeFd_.Valid())
        throw std::system_error(errno, std::generic_category(), "eventfd");
    notifier_ = new QSocketNotifier(wakeFd_.Get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TQtHandOverWaker::Drain);
}

TQtHandOverWaker::~TQtHandOverWaker() {
    // A notifier must not outlive the descriptor it watches.
    delete notifier_;
}

void TQtHandOverWaker::WakeMainThread() {
    const std::uint64_t one = 1;
    // The write can only fail with a full counter, and then a wake-up is pending anyway.
    while (write(wakeFd_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TQtHandOverWaker::Drain() {
    // Take the wake-ups first: a job queued after this read brings a new one.
    std::uint64_t wakes;
    while (read(wakeFd_.Get(), &wakes, sizeof wakes) < 0 && errno == EINTR) {
    }
    // A job's own failure goes back to the event thread that queued it, not into Qt.
    handOver_.Drain();
}

}  // namespace ortavo
