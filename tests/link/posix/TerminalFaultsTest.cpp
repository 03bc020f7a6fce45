// Faults of real lines that a pseudo-terminal cannot play, through the kernel answers that
// FakeTerminalCalls gives for one terminal.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"
#include "tests/link/posix/FakeTerminalCalls.h"
#include "tests/support/posix/LoginLine.h"
#include "tests/link/posix/PortOnPty.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/port/TestLinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/ioctl.h>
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

// DTR and RTS are part of what the opening found, on a terminal whose driver tells them.
TEST(ModemLines, AClosingPutsDtrAndRtsBackAsFound) {
    constexpr int kBoth = TIOCM_DTR | TIOCM_RTS;
    const struct {
        const char* name;
        int found;
        bool raisedByThePort;  // DTR and RTS enabled instead of the window's held off
        int whileOpen;
    } cases[] = {
        {"both found raised", kBoth | TIOCM_CTS, false, TIOCM_CTS},
        {"only DTR found raised", TIOCM_DTR, false, 0},
        {"both found lowered", TIOCM_DSR, true, kBoth | TIOCM_DSR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PtyPair pty;
        FakeTerminalCalls fake(pty.Path());
        fake.PlayModemLines(c.found);
        THandOver handOver;
        TComPort port(handOver);
        port.SetPort(pty.Path());
        if (c.raisedByThePort) {
            TComFlowControl flow = port.FlowControl();
            flow.ControlDTR = TDTRFlowControl::dtrEnable;
            flow.ControlRTS = TRTSFlowControl::rtsEnable;
            port.SetFlowControl(flow);
        }
        port.Open();
        EXPECT_EQ(fake.ModemLines(), c.whileOpen);
        port.Close();
        EXPECT_EQ(fake.ModemLines(), c.found);
    }
}

// The event thread takes a terminal whose input can no longer be counted for one that has
// gone away, and the port closes itself: the line is given back then, not at some later
// closing, while the terminal still takes it.
TEST(LineGone, APortThatClosesItselfGivesTheLineBack) {
    test::PtyPair pty;
    pty.SetSlaveTermios(test::LoginLine(pty.SlaveTermios()));
    const termios found = pty.SlaveTermios();
    test::WakeCounter waker;
    THandOver handOver(&waker);
    TComPort port(handOver);
    port.SetPort(pty.Path());
    port.Open();
    ASSERT_EQ(pty.SlaveTermios().c_lflag & ICANON, 0u);
    FakeTerminalCalls fake(pty.Path());
    fake.FailInputCount(EIO);
    pty.Write("x");
    ASSERT_TRUE(waker.WaitBeyond(0));
    handOver.Drain();
    ASSERT_FALSE(port.Connected()) << "the port did not close itself";
    test::ExpectSameLine(found, pty.SlaveTermios());
    port.Close();
}

}  // namespace
}  // namespace ortavo
