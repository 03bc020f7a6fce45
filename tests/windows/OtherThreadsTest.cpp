// The wait with which the Windows test programs end: for the threads that their tests left,
// those that such threads started, and GoogleTest's own, with a bound.
#include "tests/windows/OtherThreads.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

using namespace std::chrono_literals;
using ortavo::test::AwaitOtherThreads;
using ortavo::test::OtherThreads;

TEST(OtherThreads, TheWaitOutlastsThreadsThatEndAndThoseTheyStartedLast) {
    const auto before = OtherThreads();
    std::atomic<bool> lastEnded{false};
    std::thread([&] {
        // Started by a thread right before it ends, and busy for a while after.
        std::thread([&] {
            std::this_thread::sleep_for(200ms);
            lastEnded = true;
        }).detach();
    }).detach();
    EXPECT_EQ(AwaitOtherThreads(before, 10s), 0);
    EXPECT_TRUE(lastEnded);
}

TEST(OtherThreads, AThreadStillRunningAtTheLimitIsCountedNotWaitedFor) {
    const auto before = OtherThreads();
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    std::thread held([release] { WaitForSingleObject(release, INFINITE); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AwaitOtherThreads(before, 300ms), 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 5s);
    SetEvent(release);
    held.join();
    CloseHandle(release);
    EXPECT_EQ(AwaitOtherThreads(before, 10s), 0);
}

// A failure or skip reported on a thread starts GoogleTest's helper for that thread, which
// must end once the thread has, or the programs could not end with their main thread alone.
TEST(OtherThreads, GoogleTestsHelperOfAReportingThreadEndsWithIt) {
    const auto before = OtherThreads();
    testing::TestPartResultArray results;
    std::thread([&] {
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        ADD_FAILURE() << "reported on a thread of its own";
    }).join();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(AwaitOtherThreads(before, 10s), 0);
}
