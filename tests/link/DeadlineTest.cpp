/*
 * Checks the deadline arithmetic on a clock that moves only when a test sets it, so exact times
 * can be compared without sleeping. The deadlines read the shared StillClock::current, which the
 * fixture resets before each test. The cases cover limited, unlimited and very long time-outs, and
 * ends given as time points.
 */
#include "link/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ortavo {
namespace {

using namespace std::chrono_literals;

// A clock that stands still until the test moves it.
struct StillClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<StillClock>;
    [[maybe_unused]] static constexpr bool is_steady = true;
    static time_point now() { return current; }
    static inline time_point current{};
};

using Deadline = TBasicDeadline<StillClock>;

class DeadlineTest : public testing::Test {
protected:
    // The clock is static and outlives a test, so it is set afresh here. Starting an hour past the
    // epoch keeps an end time distinct from the bare time-out.
    void SetUp() override { StillClock::current = StillClock::time_point{} + 1h; }
};

TEST_F(DeadlineTest, CountsDownFromWhenItWasMadeAndRoundsUp) {
    const struct {
        const char* name;
        std::chrono::milliseconds timeout;
        // With 99.5 ms of 100 ms passed, half a millisecond is left and must read as 1. Rounded
        // down to 0, it would make a wait return at once although Over() is still false.
        StillClock::duration passed;  // since the deadline was made
        long long left;               // Left() in milliseconds
        bool over;
    } cases[] = {
        {"just made", 100ms, 0ns, 100, false},
        {"part of a millisecond left", 100ms, 99ms + 500us, 1, false},
        {"one nanosecond left", 100ms, 100ms - 1ns, 1, false},
        {"at the end", 100ms, 100ms, 0, true},
        {"past the end", 100ms, 150ms, 0, true},
        {"no time at all", 0ms, 0ns, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StillClock::time_point made = StillClock::current;
        const Deadline deadline(c.timeout);
        StillClock::current = made + c.passed;
        EXPECT_EQ(deadline.End(), made + c.timeout);
        EXPECT_EQ(deadline.Left().count(), c.left);
        EXPECT_EQ(deadline.LeftMs(), c.left);
        EXPECT_EQ(deadline.Over(), c.over);
        EXPECT_FALSE(deadline.Unlimited());
        // Puts the clock back so that the next case starts from the same time.
        StillClock::current = made;
    }
}

// A wait until End() must sleep until woken, not return at once and spin.
TEST_F(DeadlineTest, WithoutALimitItNeverEndsAndItsEndIsTheLatestTime) {
    const struct {
        const char* name;
        Deadline deadline;
    } cases[] = {
        {"Never()", Deadline::Never()},
        {"kNoLimit", Deadline(Deadline::kNoLimit)},
        {"any time-out below zero", Deadline(-5000ms)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The deadlines were made at one hour, so the first pass looks from before that and the
        // second from a century on. A hundred years is about 3.2e18 ns, which still fits the
        // clock's 64-bit count.
        for (const StillClock::duration passed : {StillClock::duration::zero(),
                                                  StillClock::duration(24h * 365 * 100)}) {
            StillClock::current = StillClock::time_point{} + passed;
            EXPECT_TRUE(c.deadline.Unlimited());
            EXPECT_EQ(c.deadline.End(), StillClock::time_point::max());
            EXPECT_EQ(c.deadline.Left(), Deadline::kNoLimit);
            EXPECT_EQ(c.deadline.LeftMs(), -1) << "poll's and epoll_wait's \"no time-out\"";
            EXPECT_FALSE(c.deadline.Over());
        }
    }
}

TEST_F(DeadlineTest, AnEndGivenAsATimePointIsKept) {
    const StillClock::time_point end = StillClock::current + 2s;
    const Deadline deadline(end);
    EXPECT_EQ(deadline.End(), end);
    EXPECT_EQ(deadline.Left(), 2s);
    StillClock::current = end;
    EXPECT_TRUE(deadline.Over());
    // One already past is over at once.
    EXPECT_TRUE(Deadline(end - 1ms).Over());
    // Time already past must give 0, because a negative count would read as no time-out.
    EXPECT_EQ(Deadline(end - 1ms).LeftMs(), 0);
}

// A time-out of more than an int's milliseconds still fits the system call's argument.
TEST_F(DeadlineTest, ALongTimeOutIsCutToWhatASystemCallTakes) {
    // 2^40 ms has only zeros in its low 32 bits, so plain narrowing to a 32-bit int would give 0,
    // an immediate return, instead of the 2^30 cap.
    const Deadline deadline(std::chrono::milliseconds(1LL << 40));
    EXPECT_EQ(deadline.LeftMs(), 1 << 30);
    EXPECT_FALSE(deadline.Unlimited());
}

}  // namespace
}  // namespace ortavo
