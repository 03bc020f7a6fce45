#include "tools/query/QueryLoop.h"

#include "tools/query/win32/ConsoleEnd.h"
#include "base/win32/SystemText.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SystemErrorWords(GetLastError()));
}

// Rounded up, so that a wait never ends before its deadline; below INFINITE.
DWORD MsUntil(TQueryLoop::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - TQueryLoop::Clock::now());
    return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), 1 << 30));
}

bool IsSet(HANDLE event) {
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

// The wake-up is an auto-reset event, set by the event thread (WakeMainThread); the end comes
// as the console's end event (ConsoleEnd.h), or on a slot thread as the run's stop. Both are
// waited on in one WaitForMultipleObjects, so the thread sleeps until one of them or the
// deadline.
struct TQueryLoop::Descriptors {
    TWin32Handle wake;
    HANDLE end = nullptr;  // not owned: the console's end event or the run's stop
    bool slot = false;
};

TQueryLoop::TQueryLoop() : fds_(std::make_unique<Descriptors>()) {
    TConsoleEnd& console = TConsoleEnd::Process();
    // The run takes the events from its loop on, as the Linux loop takes the signals.
    console.Reset();
    fds_->end = console.Event();
    fds_->wake = TWin32Handle(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!fds_->wake.Valid())
        Fail("Cannot make the wake-up event");
    handOver_.SetWaker(this);
}

TQueryLoop::TQueryLoop(TStopHandle stop) : fds_(std::make_unique<Descriptors>()) {
    fds_->end = stop;
    fds_->slot = true;
    fds_->wake = TWin32Handle(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!fds_->wake.Valid())
        Fail("Cannot make the wake-up event");
    handOver_.SetWaker(this);
}

TQueryLoop::~TQueryLoop() {
    handOver_.SetWaker(nullptr);
}

void TQueryLoop::WakeMainThread() {
    SetEvent(fds_->wake.Get());
}

void TQueryLoop::WaitOnce(Clock::time_point deadline) {
    HANDLE handles[2] = {fds_->wake.Get(), fds_->end};
    const DWORD count = fds_->end != nullptr ? 2 : 1;
    const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, MsUntil(deadline));
    if (woken == WAIT_FAILED)
        Fail("WaitForMultipleObjects");
    // The lowest set handle is the one told; the end is manual-reset and looked at apart, so
    // that a wake-up never hides it.
    const bool ended = fds_->end != nullptr && (woken == WAIT_OBJECT_0 + 1 || IsSet(fds_->end));
    if (ended) {
        if (fds_->slot)
            stopped_ = true;
        else if (endSignal_ == 0)
            endSignal_ = TConsoleEnd::Process().Signal();
    }
    if (woken == WAIT_OBJECT_0)
        handOver_.Drain();
}

}  // namespace ortavo::query
