#include "app/QtHandOverWaker.h"

#include <windows.h>

#include <system_error>

#include <QWinEventNotifier>

namespace ortavo {

TQtHandOverWaker::TQtHandOverWaker(THandOver& handOver)
    : handOver_(handOver), wakeEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!wakeEvent_.Valid())
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateEvent");
    notifier_ = new QWinEventNotifier(wakeEvent_.Get(), this);
    connect(notifier_, &QWinEventNotifier::activated, this, &TQtHandOverWaker::Drain);
}

TQtHandOverWaker::~TQtHandOverWaker() {
    delete notifier_;  // before the event it watches goes
}

// SetEvent neither blocks nor touches a Qt object; wake-ups that come together count as one.
void TQtHandOverWaker::WakeMainThread() {
    SetEvent(wakeEvent_.Get());
}

void TQtHandOverWaker::Drain() {
    // The notifier's wait has reset the event already: a job queued after this point sets it
    // again and brings a new activation. A job's own failure goes back to the event thread.
    handOver_.Drain();
}

}  // namespace ortavo
