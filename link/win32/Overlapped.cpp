#include "link/win32/Overlapped.h"

namespace ortavo {
namespace {

// A cancelled operation ends at once on every driver we know of; one that does not within
// this bound belongs to a broken driver and is reported as timed out.
constexpr DWORD kCancelBoundMs = 5000;

}  // namespace

TOverlappedResult FinishOverlapped(HANDLE device, OVERLAPPED& ov, DWORD boundMs) {
    TOverlappedResult result;
    const DWORD waited = WaitForSingleObject(ov.hEvent, boundMs);
    if (waited == WAIT_FAILED) {
        result.error = GetLastError();
        CancelIoEx(device, &ov);
        WaitForSingleObject(ov.hEvent, kCancelBoundMs);
        return result;
    }
    result.timedOut = waited == WAIT_TIMEOUT;
    if (result.timedOut) {
        CancelIoEx(device, &ov);
        if (WaitForSingleObject(ov.hEvent, kCancelBoundMs) != WAIT_OBJECT_0) {
            result.error = ERROR_TIMEOUT;
            return result;
        }
    }
    if (!GetOverlappedResult(device, &ov, &result.moved, FALSE)) {
        const DWORD error = GetLastError();
        // The cancellation's own report is no failure of the operation.
        if (!(result.timedOut && error == ERROR_OPERATION_ABORTED))
            result.error = error;
    }
    return result;
}

}  // namespace ortavo
