// Faults of real lines that a pseudo-terminal cannot play, through the kernel answers that
// FakeTerminalCalls gives for one terminal.

#include "ComPort.h"
#include "EComPort.h"
#include "HandOver.h"

#include "ExpectComError.h"
#include "FakeTerminalCalls.h"
#include "PortOnPty.h"
#include "PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace ortavo {
namespace {

using Clock = std::chrono::steady_clock;
using test::FakeTerminalCalls;

constexpr int kWriteLimitMs = 100;

void LimitWrites(TComPort& port, int constantMs) {
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = constantMs;
    timeouts.WriteTotalMultiplier = 0;
    port.SetTimeouts(timeouts);
}

// The kernel takes the 3 command bytes at once; whether they have left shows only in its
// output queue.
TEST(OutputQueue, AWriteEndsWhenItsBytesHaveLeftOrDiscardsThemAtItsLimit) {
    const struct {
        const char* name;
        int limitMs;  // 0: no limit
        int queued;
        int asks;  // -1: the queue never drains
        int sent;
        bool discarded;
    } cases[] = {
        {"queue drains", kWriteLimitMs, 3, 3, 3, false},
        {"queue drains, no limit", 0, 3, 3, 3, false},
        {"nothing left", kWriteLimitMs, 3, -1, 0, true},
        {"one byte left", kWriteLimitMs, 1, -1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PortOnPty open;
        LimitWrites(open.port, c.limitMs);
        FakeTerminalCalls fake(open.pty.Path());
        fake.QueueOutput(c.queued, c.asks);

        const auto start = Clock::now();
        EXPECT_EQ(open.port.WriteText(" 8\r"), c.sent);
        const auto took = Clock::now() - start;
        EXPECT_EQ(fake.OutputFlushes(), c.discarded ? 1 : 0);
        if (c.discarded) {
            EXPECT_GE(took, std::chrono::milliseconds(kWriteLimitMs));
            // Asked often enough to end soon after the bytes have left, not in a spin.
            EXPECT_LT(fake.QueueAsks(), 40);
        } else {
            EXPECT_EQ(fake.QueueAsks(), c.asks + 1);
        }
    }
}

// An unplugged adapter's queue never drains: the write must hear of it, not sit out its limit.
TEST(OutputQueue, AHangUpEndsTheWaitForIt) {
    test::PortOnPty open;
    LimitWrites(open.port, 20000);
    FakeTerminalCalls fake(open.pty.Path());
    fake.QueueOutput(3);
    bool waited = false;
    std::thread unplug([&] {
        waited = fake.WaitForQueueAsks(1, 5000);  // the write waits for its queue
        open.pty.CloseMaster();
    });
    const auto start = Clock::now();
    test::ExpectCode([&] { open.port.WriteText(" 8\r"); }, CE_WriteFailed, EIO);
    unplug.join();
    EXPECT_TRUE(waited) << "the write never asked for its queue";
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// A terminal that does not answer is reported with its own error, not as "no terminal".
TEST(TerminalCheck, ItsErrorIsTheOpeningFailure) {
    test::PtyPair pty;
    THandOver handOver;
    TComPort port(handOver);
    port.SetPort(pty.Path());
    {
        FakeTerminalCalls fake(pty.Path());
        fake.FailTerminalCheck(EIO);
        test::ExpectCode([&] { port.Open(); }, CE_OpenFailed, EIO);
        EXPECT_FALSE(port.Connected());
    }
    port.Open();  // nothing of the failed opening is left behind
    EXPECT_TRUE(port.Connected());
}

}  // namespace
}  // namespace ortavo
