// ortavo-query's loop on Windows: the console's end events end a run as the end signals do
// on Linux, the run's stop ends every slot's wait, and a hand-over from another thread is run
// at once. The console's handler is called as the system calls it, on a thread of its own:
// under Wine a program started from a Unix shell has no console to send events to.

#include "tools/query/win32/ConsoleEnd.h"
#include "tools/query/QueryLoop.h"
#include "tools/query/win32/RunStop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ortavo::query {
namespace {

using namespace std::chrono_literals;
using Clock = TQueryLoop::Clock;

TEST(Win32ConsoleEnd, EachEndEventIsTheSignalItStandsFor) {
    const std::pair<DWORD, int> cases[] = {
        {CTRL_C_EVENT, 2},       {CTRL_BREAK_EVENT, 3},     {CTRL_CLOSE_EVENT, 15},
        {CTRL_LOGOFF_EVENT, 15}, {CTRL_SHUTDOWN_EVENT, 15}, {7, 0},
    };
    for (const auto& [event, signal] : cases)
        EXPECT_EQ(TConsoleEnd::SignalOf(event), signal) << event;
}

// Ctrl+C and Ctrl+Break: the main loop's wait ends at once, with the first event's signal,
// and the handler returns TRUE (handled: the process goes on and closes its port itself).
TEST(Win32QueryLoop, CtrlCAndCtrlBreakEndTheMainLoopsWaitWithTheirSignal) {
    const std::pair<DWORD, int> cases[] = {{CTRL_C_EVENT, 2}, {CTRL_BREAK_EVENT, 3}};
    for (const auto& [event, signal] : cases) {
        TQueryLoop loop;
        EXPECT_FALSE(loop.Interrupted());
        BOOL handled = FALSE;
        std::thread system([&, event = event] {
            std::this_thread::sleep_for(50ms);  // the loop is waiting by then, or soon
            handled = TConsoleEnd::Process().Take(event);
            // A second event changes nothing: the first one ends the run.
            TConsoleEnd::Process().Take(CTRL_BREAK_EVENT);
        });
        const auto start = Clock::now();
        EXPECT_FALSE(loop.RunUntil(start + 20s, [] { return false; }));
        const auto waited = Clock::now() - start;
        system.join();
        EXPECT_LT(waited, 10s) << event;
        EXPECT_TRUE(handled);
        EXPECT_EQ(loop.EndSignal(), signal) << event;
        EXPECT_TRUE(loop.Interrupted());
        EXPECT_FALSE(loop.Pause(Clock::now() + 10s));
    }
    // A new run takes the events from its loop on.
    TQueryLoop next;
    EXPECT_EQ(next.EndSignal(), 0);
    EXPECT_FALSE(next.Interrupted());
}

// A closed console, a logoff or a shutdown: the system ends the process once the handler
// returns, so the handler returns only when the process is ending (here: the test's stand-in
// for it), never before; the loop is told at once.
TEST(Win32ConsoleEnd, AClosingEventHoldsTheProcessUntilItEnds) {
    for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        const HANDLE processEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(processEnd, nullptr);
        TConsoleEnd console(processEnd);
        std::atomic<bool> returned{false};
        BOOL handled = FALSE;
        std::thread system([&] {
            handled = console.Take(event);
            returned = true;
        });
        ASSERT_EQ(WaitForSingleObject(console.Event(), 10000), WAIT_OBJECT_0) << event;
        EXPECT_EQ(console.Signal(), 15);
        // The run gives its lines back meanwhile; the handler has not let the system go on.
        EXPECT_EQ(WaitForSingleObject(processEnd, 300), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_FALSE(returned.load()) << event;
        SetEvent(processEnd);
        system.join();
        EXPECT_TRUE(handled);
        CloseHandle(processEnd);
    }
}

TEST(Win32ConsoleEnd, AnyOtherEventIsLeftToTheNextHandler) {
    const HANDLE processEnd = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    TConsoleEnd console(processEnd);
    EXPECT_FALSE(console.Take(7));
    EXPECT_EQ(console.Signal(), 0);
    EXPECT_EQ(WaitForSingleObject(console.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(processEnd);
}

TEST(Win32QueryLoop, TheRunsStopEndsEverySlotsWaitAndStays) {
    TStop stop;
    TQueryLoop first(stop.Handle());
    TQueryLoop second(stop.Handle());
    EXPECT_FALSE(first.Interrupted());
    std::thread main([&] {
        std::this_thread::sleep_for(50ms);
        stop.Raise();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(first.Pause(start + 20s));
    EXPECT_FALSE(second.Pause(start + 20s));
    EXPECT_LT(Clock::now() - start, 10s);
    main.join();
    EXPECT_TRUE(first.Interrupted());
    EXPECT_TRUE(second.Interrupted());
    // A slot thread's loop takes no signal of its own.
    EXPECT_EQ(first.EndSignal(), 0);
}

// The event thread's hand-over is run on the loop's thread as soon as it is queued: the
// wake-up ends the wait, not its deadline.
TEST(Win32QueryLoop, AHandOverFromAnotherThreadRunsAtOnce) {
    TStop stop;
    TQueryLoop loop(stop.Handle());
    std::atomic<int> ran{0};
    std::thread events([&] {
        for (int i = 0; i < 3; ++i)
            loop.HandOver().Call([&] { ++ran; });
    });
    const auto start = Clock::now();
    EXPECT_TRUE(loop.RunUntil(start + 20s, [&] { return ran.load() == 3; }));
    EXPECT_LT(Clock::now() - start, 10s);
    events.join();
}

TEST(Win32QueryLoop, APauseLastsUntilItsDeadline) {
    TQueryLoop loop(kNoStop);
    const auto start = Clock::now();
    EXPECT_TRUE(loop.Pause(start + 200ms));
    EXPECT_GE(Clock::now() - start, 200ms);
}

}  // namespace
}  // namespace ortavo::query
