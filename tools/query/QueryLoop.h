#pragma once
// The tool's main thread between and inside queries: it runs the port's hand-overs as the
// window's message loop does, waits with a bound, and notices the end signals. On Linux:
// Ctrl+C (SIGINT), Ctrl+\ (SIGQUIT), SIGTERM, SIGHUP (the terminal or the ssh session went
// away) and every other signal whose default action ends the process (EndSignalSet.h). On
// Windows the console's events stand for them: Ctrl+C as SIGINT, Ctrl+Break as SIGQUIT, and
// the console window closed, the user logging off or the system shutting down as SIGTERM.
//
// Construct the main thread's loop first, before any other thread exists: on Linux it blocks
// the end signals for the whole process, so that they arrive only through its own descriptor
// and a thread started later (a slot's thread, the port's event thread) inherits the blocked
// mask. A slot's thread in a run over several ports makes a loop of its own on the run's stop
// (RunStop.h) instead, which the main thread raises when a signal came: every slot then ends
// its wait at once.

#include "link/HandOver.h"
#include "tools/query/RunStop.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ortavo::query {

class TQueryLoop : public IHandOverWaker {
public:
    using Clock = std::chrono::steady_clock;

    // The main thread's loop: it takes the end signals.
    TQueryLoop();
    // A slot thread's loop: stop (not owned) stands for the end signals; once it is raised,
    // the loop counts as interrupted. It stays raised from then on.
    explicit TQueryLoop(TStopHandle stop);
    TQueryLoop(const TQueryLoop&) = delete;
    TQueryLoop& operator=(const TQueryLoop&) = delete;
    ~TQueryLoop() override;

    // The hand-over that the port's event thread hands its events over with.
    THandOver& HandOver() { return handOver_; }

    // Runs hand-overs until done() holds, the deadline passes or a signal came; returns
    // done(). done() is evaluated after every drain.
    bool RunUntil(Clock::time_point deadline, const std::function<bool()>& done);

    // Runs hand-overs until the deadline; false when a signal ended the wait early.
    bool Pause(Clock::time_point deadline);

    // Whether an end signal (or the stop) has come (looked at without waiting).
    bool Interrupted();

    // The first end signal that came (on Windows the Linux number of the signal that its
    // console event stands for); 0 while none has, and always on a slot thread's loop.
    int EndSignal() const { return endSignal_; }

    void WakeMainThread() override;

private:
    // Waits for a wake-up or a signal until deadline; runs the hand-overs on a wake-up.
    void WaitOnce(Clock::time_point deadline);

    // The system's objects that the loop waits on: descriptors on Linux, handles on Windows.
    struct Descriptors;

    THandOver handOver_;
    std::unique_ptr<Descriptors> fds_;
    int endSignal_ = 0;
    bool stopped_ = false;  // the stop descriptor became readable
};

}  // namespace ortavo::query
