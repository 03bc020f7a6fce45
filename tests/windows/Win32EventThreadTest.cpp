// The event thread of a COM port: received bytes handed over to the main thread, a hang-up,
// and closing while the thread waits.

#include "ComPort.h"
#include "EComPort.h"
#include "HandOver.h"

#include "TestLinks.h"
#include "WinePorts.h"
#include "Win32TestSupport.h"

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
    ASSERT_TRUE(port.WaitForReceived(2, 2000));
    char reply[2];
    ASSERT_EQ(port.ReadBytes(reply, 2), 2);
    handOver.Drain();  // the hand-over of "AB" finds nothing left
    EXPECT_EQ(link.All(), "");
    pty.Write("CD");
    ASSERT_TRUE(PumpUntilLinkHas(2));
    EXPECT_EQ(link.All(), "CD");
}

// The line going away must end the thread's watching with the failure kept, the way the
// other platforms report it, and nothing may spin afterwards.
TEST_F(Win32EventThread, AHangUpEndsTheWatchingWithItsFailureKept) {
    pty.HangUp();
    const auto start = Clock::now();
    while (!port.EventThreadFailure() && MsSince(start) < 5000) {
        const int seen = waker.Wakes();
        handOver.Drain();
        if (!port.EventThreadFailure())
            waker.WaitBeyond(seen, 200);
    }
    ASSERT_NE(port.EventThreadFailure(), nullptr) << "the hang-up was not reported";
    try {
        std::rethrow_exception(port.EventThreadFailure());
    } catch (const EComPort& e) {
        EXPECT_GT(e.WinCode(), 0) << e.Message();
    }
    EXPECT_TRUE(port.Connected());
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

TEST_F(Win32EventThread, AnIdleOpenPortUsesNoCpu) {
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(ProcessCpuMs() - before, 50);
}

}  // namespace
}  // namespace ortavo
