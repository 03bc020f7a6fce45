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

// A stopped or failed wait has to end before its OVERLAPPED goes; drivers end it at once
// once the mask is 0.
constexpr DWORD kCancelBoundMs = 5000;

}  // namespace

TEventWait::TEventWait(HANDLE handle)
    : handle_(handle),
      stop_(CE_OpenFailed),
      done_(CE_OpenFailed),
      arrived_(CE_OpenFailed, TWin32Event::Auto) {}

TLineEvents TEventWait::Wait(TComEvents mask) {
    if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0)
        return Stopped();
    const DWORD wanted = ToMask(mask);
    if (!masked_ || wanted != mask_) {
        if (!SetCommMask(handle_, wanted))
            return Gone(mask, GetLastError());
        mask_ = wanted;
        masked_ = true;
    }
    OVERLAPPED ov{};
    ov.hEvent = done_.Get();
    DWORD occurred = 0;
    watching_ = true;
    if (!WaitCommEvent(handle_, &occurred, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING)
            return Gone(mask, GetLastError());
        HANDLE handles[] = {done_.Get(), stop_.Get()};
        const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0 + 1)
            return Cancel(ov, mask, 0);
        if (which != WAIT_OBJECT_0)
            return Cancel(ov, mask, GetLastError());
        DWORD ignored = 0;
        if (!GetOverlappedResult(handle_, &ov, &ignored, FALSE))
            return Gone(mask, GetLastError());
    }
    watching_ = false;
    if (occurred & EV_RXCHAR)
        SetEvent(arrived_.Get());
    TLineEvents result;
    result.Events = FromMask(occurred);
    return result;
}

// A mask of 0 ends the pending wait; CancelIo does not on every driver (Wine's, for one).
TLineEvents TEventWait::Cancel(OVERLAPPED& ov, TComEvents mask, DWORD error) {
    EndWatching();
    CancelIoEx(handle_, &ov);
    WaitForSingleObject(done_.Get(), kCancelBoundMs);
    return error ? Gone(mask, error) : Stopped();
}

TLineEvents TEventWait::Gone(TComEvents mask, DWORD error) {
    lineError_ = static_cast<int>(error);
    EndWatching();
    TLineEvents gone;
    gone.Events = mask & evError;
    gone.LineGone = true;
    return gone;
}

TLineEvents TEventWait::Stopped() {
    EndWatching();
    TLineEvents stopped;
    stopped.Stopped = true;
    return stopped;
}

// Also wakes a main-thread wait, which then looks at the queue itself.
void TEventWait::EndWatching() {
    watching_ = false;
    if (masked_)
        SetCommMask(handle_, 0);
    masked_ = false;
    SetEvent(arrived_.Get());
}

void TEventWait::Stop() {
    SetEvent(stop_.Get());
}

void TEventWait::WaitForArrival(DWORD timeoutMs) {
    WaitForSingleObject(arrived_.Get(), timeoutMs);
}

}  // namespace ortavo
