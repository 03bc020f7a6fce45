#pragma once
// Small helpers of the Windows port tests: clocks, the process's CPU time, an action that
// must end within a bound, and the Linux terminal flags that the pty behind a COM port
// reports back.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ortavo::test {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time this process has used, in milliseconds.
inline double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return ((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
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

// The Linux termios bits (asm-generic/termbits.h) that the helper's TSlaveLine carries.
namespace linux_tty {
constexpr std::int32_t CSIZE = 0x30, CS8 = 0x30;
constexpr std::int32_t CSTOPB = 0x40, PARENB = 0x100;
constexpr std::int32_t CRTSCTS = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t IXON = 0x400, IXOFF = 0x1000, ICRNL = 0x100, INPCK = 0x10;
constexpr std::int32_t ICANON = 0x2, ECHO = 0x8, ISIG = 0x1;
constexpr std::int32_t OPOST = 0x1;
}  // namespace linux_tty

}  // namespace ortavo::test
