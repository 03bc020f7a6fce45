#include "link/win32/EventWait.h"

#include <algorithm>

namespace ortavo {
namespace {

struct EventBit {
    TComEvent event;
    DWORD mask;
};

constexpr EventBit kEventBits[] = {
    {evRxChar, EV_RXCHAR}, {evTxEmpty, EV_TXEMPTY},   {evRxFlag, EV_RXFLAG}, {evRing, EV_RING},
    {evBreak, EV_BREAK},   {evCTS, EV_CTS},           {evDSR, EV_DSR},       {evError, EV_ERR},
    {evRLSD, EV_RLSD},     {evRx80Full, EV_RX80FULL},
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
// A driver that takes no line-event wait from this thread is looked at again this often.
constexpr DWORD kRecheckMs = 10;

}  // namespace

TEventWait::TEventWait(HANDLE handle)
    : handle_(handle),
      stop_(CE_OpenFailed),
      done_(CE_OpenFailed),
      mainDone_(CE_OpenFailed),
      news_(CE_OpenFailed, TWin32Event::Auto) {}

// Leaving the wait is news too: a main-thread wait that found the handle's one wait taken
// can now take it.
TLineEvents TEventWait::Wait(TComEvents mask) {
    TLineEvents result;
    {
        std::lock_guard lock(mutex_);
        result = WaitLocked(mask);
    }
    SetEvent(news_.Get());
    return result;
}

TLineEvents TEventWait::WaitLocked(TComEvents mask) {
    if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0)
        return Stopped();
    const DWORD wanted = ToMask(mask);
    if (!masked_ || wanted != mask_) {
        if (!SetCommMask(handle_, wanted))
            return Gone(mask, GetLastError());
        mask_ = wanted;
        masked_ = true;
    }
    DWORD occurred = passedOn_ & mask_;
    passedOn_ = 0;
    if (occurred == 0) {
        OVERLAPPED ov{};
        ov.hEvent = done_.Get();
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
    }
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

void TEventWait::EndWatching() {
    if (masked_)
        SetCommMask(handle_, 0);
    masked_ = false;
}

void TEventWait::Stop() {
    SetEvent(stop_.Get());
}

void TEventWait::WaitForNews(DWORD timeoutMs) {
    WaitForSingleObject(news_.Get(), timeoutMs);
}

// While the event thread waits for line events it tells of arrivals; while it is busy
// elsewhere (or there is none) nobody watches, and this thread waits itself.
bool TEventWait::WaitForChange(DWORD timeoutMs) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        WaitForNews(timeoutMs);
        return false;
    }
    return WaitHere(timeoutMs);
}

// The event thread's mask stays; without an event thread the driver is asked for arrivals
// alone, and for nothing afterwards.
bool TEventWait::WaitHere(DWORD timeoutMs) {
    const DWORD watched = masked_ ? mask_ : EV_RXCHAR;
    if (!masked_ && !SetCommMask(handle_, watched)) {
        WaitForNews(std::min(timeoutMs, kRecheckMs));
        return false;
    }
    OVERLAPPED ov{};
    ov.hEvent = mainDone_.Get();
    DWORD occurred = 0;
    bool ended = WaitCommEvent(handle_, &occurred, &ov) != FALSE;
    if (!ended && GetLastError() != ERROR_IO_PENDING) {
        WaitForNews(std::min(timeoutMs, kRecheckMs));
    } else if (!ended) {
        ended = WaitForSingleObject(mainDone_.Get(), timeoutMs) == WAIT_OBJECT_0;
        if (!ended) {
            SetCommMask(handle_, 0);  // ends the wait where CancelIo would not; restored below
            WaitForSingleObject(mainDone_.Get(), kCancelBoundMs);
            occurred = 0;
        }
        DWORD ignored = 0;
        if (ended && !GetOverlappedResult(handle_, &ov, &ignored, FALSE))
            occurred = 0;
    }
    if (!masked_ || !ended)
        SetCommMask(handle_, masked_ ? mask_ : 0);
    if (masked_)
        passedOn_ |= occurred;
    return (occurred & EV_RXCHAR) != 0;
}

}  // namespace ortavo
