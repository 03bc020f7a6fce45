// The event thread of a COM port: received bytes handed over to the main thread, a hang-up,
// and closing while the thread waits.

#include "ComPort.h"
#include "EComPort.h"
#include "HandOver.h"

#include "TestLinks.h"
#include "Win32TestSupport.h"
#include "WinePorts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

namespace ortavo {
namespace {

using test::ComOnPty;
using test::MsSince;
using test::ProcessCpuMs;
using test::RecordingLink;
using test::RequireEndsWithin;
using test::WakeCounter;
using Clock = std::chrono::steady_clock;

class Win32EventThread : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(pty.Port());
        port.RegisterLink(&link);
        port.Open();
    }
    void TearDown() override {
        RequireEndsWithin(5000, "closing", [&] { port.Close(); });
        port.UnRegisterLink(&link);
    }

    // Runs hand-overs as they come until the link has size bytes, at most 5 s.
    bool PumpUntilLinkHas(std::size_t size) {
        const auto start = Clock::now();
        while (link.All().size() < size && MsSince(start) < 5000) {
            const int seen = waker.Wakes();
            handOver.Drain();
            if (link.All().size() >= size)
                break;
            waker.WaitBeyond(seen, 500);
        }
        return link.All().size() >= size;
    }

    ComOnPty pty;
    WakeCounter waker;
    THandOver handOver{&waker};
    RecordingLink link;
    TComPort port{handOver};
};

TEST_F(Win32EventThread, ReceivedBytesReachTheLinkOnTheMainThread) {
    pty.Write("V1.2\r\n");
    ASSERT_TRUE(PumpUntilLinkHas(6));
    EXPECT_EQ(link.All(), "V1.2\r\n");
    EXPECT_EQ(link.thread, std::this_thread::get_id());
    EXPECT_EQ(port.ReceivedCount(), 0);

    pty.Write("more");
    ASSERT_TRUE(PumpUntilLinkHas(10));
    EXPECT_EQ(link.All(), "V1.2\r\nmore");
}

TEST_F(Win32EventThread, BytesACommandReadsAreItsOwn) {
    pty.Write("AB");
    ASSERT_TRUE(port.WaitForReceived(2, std::chrono::milliseconds(2000)));
    char reply[2];
    ASSERT_EQ(port.ReadBytes(reply, 2), 2);
    handOver.Drain();  // the hand-over of "AB" finds nothing left
    EXPECT_EQ(link.All(), "");
    pty.Write("CD");
    ASSERT_TRUE(PumpUntilLinkHas(2));
    EXPECT_EQ(link.All(), "CD");
}

// Runs hand-overs until the port keeps a failure of its event thread, at most 5 s.
void PumpUntilFailure(TComPort& port, THandOver& handOver, WakeCounter& waker) {
    const auto start = Clock::now();
    while (!port.EventThreadFailure() && MsSince(start) < 5000) {
        const int seen = waker.Wakes();
        handOver.Drain();
        if (!port.EventThreadFailure())
            waker.WaitBeyond(seen, 200);
    }
}

// The failure of the wait for line events is what reports a line gone away, the way the
// other platforms report it: the port closes itself, and the next opening finds a device
// again. The hang-up comes while the event thread is blocked in a hand-over, so its next
// wait is the one that fails.
TEST(Win32HangUp, AFailedWaitForLineEventsIsHandedOverAndKept) {
    ComOnPty pty;
    WakeCounter waker;
    THandOver handOver{&waker};
    TComPort port{handOver};
    port.SetPort(pty.Port());
    port.Open();
    const int wakes = waker.Wakes();
    pty.Write("x");
    ASSERT_TRUE(waker.WaitBeyond(wakes)) << "no hand-over came";
    pty.HangUp();
    PumpUntilFailure(port, handOver, waker);
    ASSERT_NE(port.EventThreadFailure(), nullptr) << "the hang-up was not reported";
    try {
        std::rethrow_exception(port.EventThreadFailure());
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_ClearComFailed);
        EXPECT_GT(e.WinCode(), 0) << e.Message();
    }
    EXPECT_FALSE(port.Connected());

    ComOnPty back;
    port.SetPort(back.Port());
    port.Open();
    EXPECT_EQ(port.WriteText("ok"), 2);
    EXPECT_EQ(back.Read(2), "ok");
}

// The same while the event thread's wait is under way: a Windows driver ends the wait with
// an error when its device goes.
TEST_F(Win32EventThread, AHangUpEndsAPendingWait) {
    pty.HangUp();
    PumpUntilFailure(port, handOver, waker);
    EXPECT_NE(port.EventThreadFailure(), nullptr) << "the hang-up was not reported";
    EXPECT_FALSE(port.Connected());
}

TEST_F(Win32EventThread, ClosingEndsTheWaitingThreadAtOnceAndTheNextOpeningWatchesAgain) {
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        RequireEndsWithin(5000, "closing", [&] { port.Close(); });
        EXPECT_LT(MsSince(start), 1000);
        port.Open();
    }
    pty.Write("x");
    ASSERT_TRUE(PumpUntilLinkHas(1));
    EXPECT_EQ(link.All(), "x");
}

// A thread that spun would take the whole half second. Wine's own wait for line events
// polls the device, which costs it a few per cent on a busy machine.
TEST_F(Win32EventThread, AnIdleOpenPortUsesNoCpu) {
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(ProcessCpuMs() - before, 150);
}

}  // namespace
}  // namespace ortavo
