#include "QtHandOverWaker.h"

namespace ortavo {

TQtHandOverWaker::TQtHandOverWaker(THandOver& handOver) : handOver_(handOver) {}

void TQtHandOverWaker::WakeMainThread() {
    // A queued meta-call rather than a posted custom event: ThreadSanitizer sees the
    // synchronisation of this path, and the call is thread-safe and never blocks.
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void TQtHandOverWaker::drain() {
    // A job's own failure goes back to the event thread that queued it, not into Qt.
    handOver_.Drain();
}

}  // namespace ortavo
