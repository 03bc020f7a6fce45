#pragma once
// One overlapped read or write on a serial device, waited for within a bound.

#include <windows.h>

namespace ortavo {

struct TOverlappedResult {
    DWORD moved = 0;        // bytes moved, also by an operation that was cut short
    DWORD error = 0;        // the system error of a failed operation, else 0
    bool timedOut = false;  // the bound passed and the operation was cancelled
};

// Waits for an operation started on ov (whose hEvent is set) for at most boundMs
// (INFINITE: no bound). One that has not ended by then is cancelled, and its cancellation
// waited for, so that ov and the buffer may go once this returns.
TOverlappedResult FinishOverlapped(HANDLE device, OVERLAPPED& ov, DWORD boundMs);

}  // namespace ortavo
