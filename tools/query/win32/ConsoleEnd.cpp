/*
 * Turns console control events into signal numbers and a waitable event for the run. The system
 * calls the handler on its own thread, which passes the event to the single process-wide object;
 * that stores the number and then wakes whoever waits. The state shared between the threads is one
 * atomic number and one event handle.
 */
#include "tools/query/win32/ConsoleEnd.h"

#include "base/win32/SystemText.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace ortavo::query {
namespace {

// As Linux numbers the signals that the events stand for.
constexpr int kSigInt = 2;
constexpr int kSigQuit = 3;
constexpr int kSigTerm = 15;

BOOL WINAPI OnConsoleEvent(DWORD consoleEvent) {
    return TConsoleEnd::Process().Take(consoleEvent);
}

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SystemErrorWords(GetLastError()));
}

}  // namespace

TConsoleEnd& TConsoleEnd::Process() {
    // Made once and never destroyed: the handler may run while the process exits.
    static TConsoleEnd* const process = [] {
        // Owned here until the handler is installed: if that fails, the throw frees the object and
        // the next call tries again.
        auto made = std::make_unique<TConsoleEnd>(GetCurrentProcess());
        if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
            Fail("Cannot take the console's events");
        return made.release();
    }();
    return *process;
}

TConsoleEnd::TConsoleEnd(HANDLE processEnd)
    : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), processEnd_(processEnd) {
    if (event_ == nullptr)
        Fail("Cannot make the console's end event");
}

TConsoleEnd::~TConsoleEnd() {
    // Only the event is closed; processEnd_ remains the caller's.
    CloseHandle(event_);
}

void TConsoleEnd::Reset() {
    signal_.store(0);
    ResetEvent(event_);
}

int TConsoleEnd::SignalOf(DWORD consoleEvent) {
    switch (consoleEvent) {
        case CTRL_C_EVENT: return kSigInt;
        case CTRL_BREAK_EVENT: return kSigQuit;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: return kSigTerm;
        default: return 0;
    }
}

BOOL TConsoleEnd::Take(DWORD consoleEvent) {
    const int signal = SignalOf(consoleEvent);
    if (signal == 0)
        return FALSE;
    int none = 0;
    // Replaces only 0, so the first event wins: after Ctrl+C stored 2, closing the console leaves
    // it at 2. Stored before SetEvent, so a woken thread finds the number.
    signal_.compare_exchange_strong(none, signal);
    SetEvent(event_);
    // Must follow SetEvent, or the run would not learn that it has to end while this thread waits.
    if (signal == kSigTerm)
        WaitForSingleObject(processEnd_, kClosingWaitMs);
    return TRUE;
}

}  // namespace ortavo::query
