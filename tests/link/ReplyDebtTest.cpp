#include "link/ReplyDebt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace ortavo {
namespace {

using namespace std::chrono_literals;
using Clock = TReplyDebt::Clock;

// The debt reads no clock: every time is the test's own, counted from a give-up at t0.
const Clock::time_point t0 = Clock::time_point{} + 1h;

struct Arrival {
    Clock::duration after;  // since t0
    std::size_t count;
    int owed;               // how many of them are owed
};

TEST(ReplyDebt, TheOwedBytesAreTheFirstToArriveUntilTheGraceEnds) {
    const auto grace = TReplyDebt::kGrace;
    const struct {
        const char* name;
        int owed;  // when the query gave up
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"the whole reply with what follows", 2, {{300ms, 3, 2}, {400ms, 1, 0}}},
        {"byte by byte", 2, {{1ms, 1, 1}, {2ms, 1, 1}, {3ms, 1, 0}}},
        {"half a reply came: one byte owed", 1, {{10ms, 2, 1}, {20ms, 1, 0}}},
        {"the last owed byte at the deadline", 2, {{grace - 1ns, 1, 1}, {grace, 2, 1}}},
        {"one nanosecond past the deadline", 2, {{grace + 1ns, 2, 0}}},
        {"past the deadline, the rest is owed to nobody any more",
         2, {{1ms, 1, 1}, {grace + 1ms, 1, 0}}},
        {"an empty arrival takes nothing", 2, {{1ms, 0, 0}, {2ms, 2, 2}}},
        {"nothing was owed", 0, {{1ms, 2, 0}}},
        {"fewer than nothing counts as nothing", -3, {{1ms, 2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReplyDebt debt;
        debt.Open(c.owed, t0);
        EXPECT_EQ(debt.Deadline(), t0 + grace);
        long long dropped = 0;
        for (const Arrival& a : c.arrivals) {
            SCOPED_TRACE(testing::Message() << "arrival after " << a.after.count() << " ns");
            EXPECT_EQ(debt.CountOff(a.count, t0 + a.after), a.owed);
            dropped += a.owed;
        }
        EXPECT_EQ(debt.Dropped(), dropped);
        EXPECT_EQ(debt.OwedAt(t0), 0) << "what is left once the bytes have come or the grace ended";
    }
}

// Asked for a time, the debt answers for bytes that arrive then.
TEST(ReplyDebt, OwedAtTellsTheRestForAnArrivalAtThatTime) {
    TReplyDebt debt;
    EXPECT_EQ(debt.OwedAt(t0), 0) << "never opened";
    debt.Open(2, t0);
    EXPECT_EQ(debt.OwedAt(t0), 2);
    EXPECT_EQ(debt.OwedAt(t0 + TReplyDebt::kGrace), 2);
    EXPECT_EQ(debt.OwedAt(t0 + TReplyDebt::kGrace + 1ns), 0);
    EXPECT_EQ(debt.CountOff(1, t0 + 5ms), 1);
    EXPECT_EQ(debt.OwedAt(t0 + 6ms), 1);
}

// Every query ends the debt before its own command, so a give-up replaces what an earlier
// one was owed, with its own deadline; what was dropped stays counted.
TEST(ReplyDebt, ADebtOpenedAgainReplacesTheEarlierOne) {
    TReplyDebt debt;
    debt.Open(2, t0);
    EXPECT_EQ(debt.CountOff(1, t0 + 1ms), 1);
    const Clock::time_point t1 = t0 + 1500ms;
    debt.Open(1, t1);
    EXPECT_EQ(debt.Deadline(), t1 + TReplyDebt::kGrace);
    // Past the first deadline, within the second.
    EXPECT_EQ(debt.CountOff(2, t0 + TReplyDebt::kGrace + 1ms), 1);
    EXPECT_EQ(debt.CountOff(1, t0 + TReplyDebt::kGrace + 2ms), 0);
    EXPECT_EQ(debt.Dropped(), 2);

    debt.Open(2, t1);
    debt.Open(2, t1);
    EXPECT_EQ(debt.CountOff(3, t1 + 1ms), 2) << "opened twice for one give-up: owed once";
}

// A hand-over queued for an arrival before the end may run after it: the bytes it finds are
// later ones, not owed.
TEST(ReplyDebt, AnEndedDebtOwesNothingEvenBeforeItsDeadline) {
    TReplyDebt debt;
    debt.Open(2, t0);
    debt.End();
    EXPECT_EQ(debt.OwedAt(t0 + 1ms), 0);
    EXPECT_EQ(debt.CountOff(2, t0 + 1ms), 0);
    EXPECT_EQ(debt.Dropped(), 0);
}

}  // namespace
}  // namespace ortavo
