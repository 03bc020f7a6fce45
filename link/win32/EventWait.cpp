#include "EventWait.h"

namespace ortavo {
namespace {

struct EventBit {
    TComEvent event;
    DWORD mask;
};

constexpr EventBit kEventBits[] = {
    {evRxChar, EV_RXCHAR}, {evTxEmpty, EV_TXEMPTY}, {evRxFlag, EV_RXFLAG},
    {evRing, EV_RING},     {evBreak, EV_BREAK},     {evCTS, EV_CTS},
    {evDSR, EV_DSR},       {evError, EV_ERR},       {evRLSD, EV_RLSD},
    {evRx80Full, EV_RX80FULL},
};

DWORD ToMask(TComEvents events) {
    DWORD mask = 0;
    for (const auto& bit : kEventBits)
        if (events & bit.event)
            mask |= bit.mask;
    return mask;
}

TComEvents FromMask(DWORD mask) {
    TComEvents events = 0;
    for (const auto& bit : kEventBits)
        if (mask & bit.mask)
            events |= bit.event;
    return events;
}

}  // namespace

TLineEvents TEventWait::Wait(TComEvents mask) {
    TLineEvents result;
    if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) {
        result.Stopped = true;
        return result;
    }
    if (!SetCommMask(handle_, ToMask(mask))) {
        result.LineGone = true;
        return result;
    }
    TWin32Event done;
    OVERLAPPED ov{};
    ov.hEvent = done.Get();
    DWORD occurred = 0;
    if (!WaitCommEvent(handle_, &occurred, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            result.LineGone = true;
            return result;
        }
        HANDLE handles[] = {done.Get(), stop_.Get()};
        const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0) {
            // A mask of 0 ends the pending wait; CancelIo does not on every driver.
            SetCommMask(handle_, 0);
            DWORD ignored = 0;
            GetOverlappedResult(handle_, &ov, &ignored, TRUE);
            result.Stopped = true;
            return result;
        }
        DWORD ignored = 0;
        if (!GetOverlappedResult(handle_, &ov, &ignored, FALSE)) {
            result.LineGone = true;
            return result;
        }
    }
    result.Events = FromMask(occurred);
    return result;
}

void TEventWait::Stop() {
    SetEvent(stop_.Get());
}

}  // namespace ortavo
