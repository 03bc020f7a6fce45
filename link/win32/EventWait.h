#pragma once
// The event thread's wait for line events on an open device, with a stop that ends it from
// any thread.

#include "SerialSystem.h"
#include "Win32Event.h"

#include <windows.h>

namespace ortavo {

class TEventWait {
public:
    // handle stays owned by the caller and must outlive the wait.
    explicit TEventWait(HANDLE handle) : handle_(handle) {}
    TEventWait(const TEventWait&) = delete;
    TEventWait& operator=(const TEventWait&) = delete;

    // Event thread.
    TLineEvents Wait(TComEvents mask);
    // Any thread.
    void Stop();

private:
    HANDLE handle_;
    TWin32Event stop_;
};

}  // namespace ortavo
