#pragma once
// Owns one event object: the completion signal of an overlapped operation, a stop, or the
// news that bytes arrived.

#include "link/EComPort.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

namespace ortavo {

// The calling thread's last system error, as the serial errors carry it.
inline int LastError() {
    return static_cast<int>(GetLastError());
}

class TWin32Event {
public:
    enum TReset { Manual, Auto };

    // Raises failureCode, the code of the step that needs the event, when the system has no
    // event to give: a null event would make a wait use whatever handle it is given.
    explicit TWin32Event(int failureCode, TReset reset = Manual)
        : handle_(CreateEventA(nullptr, reset == Manual, FALSE, nullptr)) {
        if (!handle_.Valid())
            throw EComPort(failureCode, LastError());
    }
    HANDLE Get() const { return handle_.Get(); }

private:
    TWin32Handle handle_;
};

}  // namespace ortavo
