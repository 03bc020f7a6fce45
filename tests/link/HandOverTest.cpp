#include "link/HandOver.h"

#include "link/Deadline.h"

#include "tests/support/port/TestLinks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <future>
#include <thread>

namespace ortavo {
namespace {

using test::WakeCounter;

TEST(HandOver, CallBlocksUntilTheMainThreadHasRunTheJob) {
    WakeCounter waker;
    THandOver handOver(&waker);
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::exception_ptr failure = std::make_exception_ptr(1);
    std::thread worker([&] {
        failure = handOver.Call([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    ASSERT_TRUE(waker.WaitBeyond(0));
    EXPECT_FALSE(returned);
    EXPECT_EQ(handOver.Drain(), 1);
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(handOver.Drain(), 0);
}

TEST(HandOver, WhatTheJobThrowsComesBackToTheCaller) {
    WakeCounter waker;
    THandOver handOver(&waker);
    std::exception_ptr failure;
    std::thread worker(
        [&] { failure = handOver.Call([] { throw std::runtime_error("job failed"); }); });
    ASSERT_TRUE(waker.WaitBeyond(0));
    EXPECT_EQ(handOver.Drain(), 1);
    worker.join();
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
}

// The waker finds the job queued already: draining from inside it runs the job.
// The main thread drains as soon as it is woken, as a message loop does: it must find the job.
TEST(HandOver, WakerIsCalledOnceTheJobIsQueued) {
    struct SignallingWaker : IHandOverWaker {
        std::promise<void> woken;
        void WakeMainThread() override { woken.set_value(); }
    } waker;
    THandOver handOver(&waker);
    std::atomic<bool> jobRan{false};
    std::thread worker([&] { handOver.Call([&] { jobRan = true; }); });
    waker.woken.get_future().wait();
    const int ran = handOver.Drain();
    // Lets the worker go should the job have been queued after the wake-up.
    handOver.DrainUntil([&] { return jobRan.load(); }, std::chrono::seconds(5));
    worker.join();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(jobRan);
}

TEST(HandOver, DrainUntilRunsJobsAsTheyComeUntilTheConditionHolds) {
    THandOver handOver;  // no waker: only the drain below runs the jobs
    std::atomic<bool> finished{false};
    int ran = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            handOver.Call([&] { ++ran; });
        finished = true;
        handOver.Notify();
    });
    handOver.DrainUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(ran, 3);
}

// A caller waiting for progress that never comes must get its time back, also while an
// event thread keeps handing jobs over.
TEST(HandOver, ABoundedDrainEndsAtItsBoundEvenWhileJobsKeepComing) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    THandOver handOver;
    auto start = Clock::now();
    EXPECT_FALSE(handOver.DrainUntil([] { return false; }, 50ms)) << "nothing came";
    EXPECT_GE(Clock::now() - start, 50ms);

    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<int> ran{0};
    std::thread busy([&] {
        while (!stop)
            handOver.Call([&] { ++ran; });
        ended = true;
        handOver.Notify();
    });
    start = Clock::now();
    EXPECT_FALSE(handOver.DrainUntil([] { return false; }, 100ms));
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_GT(ran.load(), 0);
    EXPECT_TRUE(handOver.DrainUntil([&] { return ran.load() >= 1000; }, 10s));
    stop = true;
    handOver.DrainUntil([&] { return ended.load(); });
    busy.join();
}

// Without a bound the drain sleeps until it is told to look again: finished() is asked once
// at the start, once per Notify() and once per job, not again and again in between.
TEST(HandOver, AnUnboundedDrainSleepsUntilItIsWoken) {
    using namespace std::chrono_literals;
    THandOver handOver;
    std::atomic<bool> done{false};
    std::atomic<int> asked{0};
    std::thread other([&] {
        // Time in which a drain that does not sleep would ask thousands of times.
        std::this_thread::sleep_for(50ms);
        done = true;
        handOver.Notify();
    });
    EXPECT_TRUE(handOver.DrainUntil(
        [&] {
            ++asked;
            return done.load();
        },
        TDeadline::kNoLimit));
    other.join();
    // Spurious wake-ups may add a few.
    EXPECT_LE(asked.load(), 5);
}

TEST(HandOver, KnowsWhoseJobsAreUnderWayAlsoWhenTheyNest) {
    THandOver handOver;
    const int outer = 0;
    const int inner = 0;
    bool outerSeen = false;
    bool innerSeesBoth = false;
    std::atomic<bool> innerDone{false};
    std::thread first([&] {
        handOver.Call(
            [&] {
                outerSeen = handOver.RunningJobOf(&outer) && !handOver.RunningJobOf(&inner);
                // A job that drains runs the other job inside itself.
                std::thread second([&] {
                    handOver.Call(
                        [&] {
                            innerSeesBoth =
                                handOver.RunningJobOf(&outer) && handOver.RunningJobOf(&inner);
                        },
                        &inner);
                    innerDone = true;
                    handOver.Notify();
                });
                handOver.DrainUntil([&] { return innerDone.load(); });
                second.join();
            },
            &outer);
    });
    EXPECT_FALSE(handOver.RunningJobOf(&outer));
    handOver.DrainUntil([&] { return innerDone.load(); });
    first.join();
    EXPECT_TRUE(outerSeen);
    EXPECT_TRUE(innerSeesBoth);
    EXPECT_FALSE(handOver.RunningJobOf(&outer));
    EXPECT_FALSE(handOver.RunningJobOf(&inner));
}

}  // namespace
}  // namespace ortavo
