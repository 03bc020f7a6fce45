#pragma once
// The line-event waits on an open device. A handle may have one WaitCommEvent under way:
// the event thread's, or, while that thread is busy elsewhere (blocked in a hand-over), the
// main thread's wait for received bytes. Events the main thread's wait takes from the driver
// are passed on to the event thread's next wait, so that none is lost.
//
// A failure of the wait itself (the device gone, the system refusing the wait) is reported
// as a line error of a line that has gone away, and kept as LineError(), so that the
// hand-over's reading of the error state raises it.

#include "link/SerialSystem.h"
#include "link/win32/Win32Event.h"

#include <windows.h>

#include <atomic>
#include <mutex>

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

    // Main thread: blocks until line events may have changed the receive queue, at most
    // timeoutMs. Returns whether the driver reported received bytes.
    bool WaitForChange(DWORD timeoutMs);
    // Main thread: blocks until the event thread reports anything, at most timeoutMs.
    void WaitForNews(DWORD timeoutMs);

    // The system error that ended the watching, 0 while none has.
    int LineError() const { return lineError_; }

private:
    TLineEvents WaitLocked(TComEvents mask);
    bool WaitHere(DWORD timeoutMs);
    TLineEvents Gone(TComEvents mask, DWORD error);
    TLineEvents Stopped();
    TLineEvents Cancel(OVERLAPPED& ov, TComEvents mask, DWORD error);
    void EndWatching();

    HANDLE handle_;
    TWin32Event stop_;
    TWin32Event done_;      // the event thread's WaitCommEvent completion
    TWin32Event mainDone_;  // the main thread's
    TWin32Event news_;      // auto-reset: the event thread saw bytes arrive or left its wait
    std::atomic<int> lineError_{0};

    std::mutex mutex_;  // held by the thread whose WaitCommEvent is under way; guards:
    DWORD mask_ = 0;
    bool masked_ = false;
    DWORD passedOn_ = 0;  // events the main thread's wait took, for the event thread
};

}  // namespace ortavo
