#pragma once
// Clocks of the port tests: elapsed time, the process's CPU time (each backend's fixture
// library defines it), and an action that must end within a bound.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace ortavo::test {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time this process has used, in milliseconds.
double ProcessCpuMs();

// CPU time the whole process uses while the calling thread sleeps for ms.
inline double CpuWhileIdleMs(int ms) {
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ProcessCpuMs() - before;
}

// For an action that would hang the test program: runs it on the calling thread (the port's
// operations refuse every other), while a watchdog fails the test and ends the program at
// once should it not have ended within timeoutMs, since the objects it uses cannot be
// destroyed under it.
inline void RequireEndsWithin(int timeoutMs, const char* what, const std::function<void()>& action) {
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    State state;
    std::thread watchdog([&] {
        std::unique_lock lock(state.mutex);
        if (state.done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return state.finished; }))
            return;
        ADD_FAILURE() << what << " did not end within " << timeoutMs << " ms";
        std::fflush(stdout);
        std::_Exit(1);
    });
    struct Finish {
        State& state;
        std::thread& watchdog;
        ~Finish() {
            {
                std::lock_guard lock(state.mutex);
                state.finished = true;
            }
            state.done.notify_all();
            watchdog.join();
        }
    } finish{state, watchdog};
    action();
}

}  // namespace ortavo::test
