#pragma once
// The console's end events, taken as the Linux tool takes its end signals: Ctrl+C as SIGINT,
// Ctrl+Break as SIGQUIT, the console window closed, the user logging off and the system
// shutting down as SIGTERM. The main thread's loop (QueryLoop.h) waits on Event() next to its
// wake-up, so a run ends as on Linux: every slot stops, every port is closed (which gives
// its line's settings back), the reports are written, and the exit status is 128 + the
// signal's number.
//
// The system calls the handler on a thread of its own. For Ctrl+C and Ctrl+Break the process
// goes on when it returns; for the other three the system ends the process as soon as it
// returns (and after about 5 s for a closed console in any case), so there it waits until
// the process ends by itself: the run has that time to give its lines back.

#include <windows.h>

#include <atomic>

namespace ortavo::query {

class TConsoleEnd {
public:
    // The process's own, whose handler is installed with its first use; it lives as long as
    // the process, as the handler may run on the system's thread during the exit.
    static TConsoleEnd& Process();

    // processEnd: what a handler for a closing event waits on before it returns (at most
    // kClosingWaitMs). The process's own waits on the process itself.
    explicit TConsoleEnd(HANDLE processEnd);
    TConsoleEnd(const TConsoleEnd&) = delete;
    TConsoleEnd& operator=(const TConsoleEnd&) = delete;
    ~TConsoleEnd();

    // A manual-reset event, set at the first end event.
    HANDLE Event() const { return event_; }
    // The Linux number of the first end event's signal; 0 while none came.
    int Signal() const { return signal_.load(); }
    // Forgets the events so far: a new run takes those from now on.
    void Reset();

    // What the handler does for a console event: records it and sets the event; TRUE for the
    // end events, FALSE for any other (the next handler, then the system's, takes it).
    BOOL Take(DWORD consoleEvent);

    // The signal that a console event stands for; 0 for none.
    static int SignalOf(DWORD consoleEvent);

    // Longer than any time the system gives a closing process: the system ends it first.
    static constexpr DWORD kClosingWaitMs = 30000;

private:
    HANDLE event_;
    HANDLE processEnd_;
    std::atomic<int> signal_{0};
};

}  // namespace ortavo::query
