#pragma once
// The event thread's wait for line events on an open device, with a stop that ends it from
// any thread, and the news of arrived bytes for a main-thread wait.
//
// A failure of the wait itself (the device gone, the system refusing the wait) is reported
// as a line error of a line that has gone away, and kept as LineError(), so that the
// hand-over's reading of the error state raises it.

#include "SerialSystem.h"
#include "Win32Event.h"

#include <windows.h>

#include <atomic>

namespace ortavo {

class TEventWait {
public:
    // handle stays owned by the caller and must outlive the wait. Code 1 when the system
    // has no events to give.
    explicit TEventWait(HANDLE handle);
    TEventWait(const TEventWait&) = delete;
    TEventWait& operator=(const TEventWait&) = delete;

    // Event thread. The mask goes to the driver on the first wait and again only when it
    // changes; the watching stops once a wait ends with a stop or a failure.
    TLineEvents Wait(TComEvents mask);
    // Any thread.
    void Stop();

    // Main thread: whether the event thread is waiting for line events now (and will tell
    // of arrivals), and a wait for that news of at most timeoutMs.
    bool Watching() const { return watching_; }
    void WaitForArrival(DWORD timeoutMs);

    // The system error that ended the watching, 0 while none has.
    int LineError() const { return lineError_; }

private:
    TLineEvents Gone(TComEvents mask, DWORD error);
    TLineEvents Stopped();
    TLineEvents Cancel(OVERLAPPED& ov, TComEvents mask, DWORD error);
    void EndWatching();

    HANDLE handle_;
    TWin32Event stop_;
    TWin32Event done_;                // the pending WaitCommEvent's completion
    TWin32Event arrived_;             // auto-reset: the event thread saw bytes arrive
    DWORD mask_ = 0;
    bool masked_ = false;
    std::atomic<bool> watching_{false};
    std::atomic<int> lineError_{0};
};

}  // namespace ortavo
