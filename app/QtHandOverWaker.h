#pragma once
// Wakes the GUI thread for the port's hand-over. The event thread only signals an eventfd (an
// event handle on Windows); a notifier on the GUI thread drains the hand-over when Qt's event dispatcher sees
// it, which it does wherever events are processed on that thread (the main loop, modal
// dialogs, message boxes) and never while a command handler runs without processing events.
//
// No Qt object is touched from the event thread: Qt's own cross-thread event queue is
// guarded by locks that ThreadSanitizer cannot see, and posting into it gives false reports.

#include <QObject>

#include "link/HandOver.h"

#if defined(_WIN32)
#include "base/win32/Win32Handle.h"

class QWinEventNotifier;
#else
#include "base/posix/FileDescriptor.h"
class QSocketNotifier;
#endif

namespace ortavo {

class TQtHandOverWaker : public QObject, public IHandOverWaker {
    Q_OBJECT

public:
    // Must be created on the GUI thread; handOver must outlive it. Raises
    // std::system_error when the wake-up descriptor cannot be made.
    explicit TQtHandOverWaker(THandOver& handOver);
    ~TQtHandOverWaker() override;

    // Thread-safe, never blocks.
    void WakeMainThread() override;

private:
    void Drain();

    THandOver& handOver_;
#if defined(_WIN32)
    TWin32Handle wakeEvent_;  // an auto-reset event: the wait that reports it also resets it
    QWinEventNotifier* notifier_;
#else
    TFileDescriptor wakeFd_;
    QSocketNotifier* notifier_;  // deleted before wakeFd_ closes
#endif
};

}  // namespace ortavo
