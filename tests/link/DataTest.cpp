#include "ComPort.h"
#include "EComPort.h"
#include "HandOver.h"

#include "PortFailures.h"
#include "PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace ortavo {
namespace {

using test::ProcessCpuMs;
using test::PtyPair;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Data : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(pty.Path());
        port.Open();
    }

    PtyPair pty;
    THandOver handOver;  // never drained here: the event thread's hand-overs wait for the close
    TComPort port{handOver};
};

TEST_F(Data, WrittenBytesReachTheDeviceUnchanged) {
    const std::string bytes("\x20\x38\x0d\x00\x11\x13\x0a\xff", 8);
    EXPECT_EQ(port.WriteText(bytes), 8);
    EXPECT_EQ(pty.Read(8), bytes);
}

TEST_F(Data, AnEmptyTextSendsNothing) {
    EXPECT_EQ(port.WriteText(""), 0);
    EXPECT_EQ(pty.Read(1, 100), "");
}

TEST_F(Data, ReceivedBytesArriveUnchangedAndAreCountedWithoutRemovingThem) {
    const std::string bytes("\x00\x11\x13\r\n\xff", 6);
    pty.Write(bytes);
    ASSERT_TRUE(port.WaitForReceived(6, std::chrono::milliseconds(2000)));
    EXPECT_EQ(port.ReceivedCount(), 6);
    EXPECT_EQ(port.ReceivedCount(), 6);
    char buffer[16] = {};
    EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), bytes);
    EXPECT_EQ(port.ReceivedCount(), 0);
}

TEST_F(Data, AReadReturnsAtOnceWithWhatIsWaiting) {
    pty.Write("Z");
    ASSERT_TRUE(port.WaitForReceived(1, std::chrono::milliseconds(2000)));
    char buffer[2] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadBytes(buffer, 2), 1);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(port.ReadBytes(buffer, 2), 0);
    EXPECT_LT(MsSince(start), 100);
}

TEST_F(Data, PurgingInputDiscardsWhatWaitsAndNotWhatComesLater) {
    pty.Write("abc");
    ASSERT_TRUE(port.WaitForReceived(3, std::chrono::milliseconds(2000)));
    port.PurgeBuffers(true, true);
    EXPECT_EQ(port.ReceivedCount(), 0);
    char buffer[4];
    EXPECT_EQ(port.ReadBytes(buffer, 4), 0);
    pty.Write("d");
    ASSERT_TRUE(port.WaitForReceived(1, std::chrono::milliseconds(2000)));
    EXPECT_EQ(port.ReadBytes(buffer, 4), 1);
    EXPECT_EQ(buffer[0], 'd');
}

TEST_F(Data, WaitingForBytesEndsWhenTheyAreThereOrTheTimeIsUp) {
    pty.Write("1");
    auto start = Clock::now();
    EXPECT_FALSE(port.WaitForReceived(2, std::chrono::milliseconds(300)));
    EXPECT_GE(MsSince(start), 290);
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(port.ReceivedCount(), 1);

    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the second byte comes late
        pty.Write("2");
    });
    start = Clock::now();
    const double cpuBefore = ProcessCpuMs();
    EXPECT_TRUE(port.WaitForReceived(2, std::chrono::milliseconds(5000)));
    const double cpu = ProcessCpuMs() - cpuBefore;
    device.join();
    EXPECT_GE(MsSince(start), 150);
    EXPECT_LT(MsSince(start), 4000);
    EXPECT_LT(cpu, 50) << "the wait must sleep, not spin";
    char buffer[2];
    EXPECT_EQ(port.ReadBytes(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "12");
    EXPECT_EQ(pty.SlaveTermios().c_cc[VMIN], 1) << "the wait changed the line's VMIN";
}

// A wait goes straight to sleep when every waiting byte still has an arrival to wake it; the
// bytes that an earlier wait has seen arrive have none, and must be found all the same.
TEST_F(Data, AWaitFindsBytesThatAnEarlierWaitSawArrive) {
    struct Case {
        const char* name;
        std::string sent;
        int firstWait;  // bytes the first wait asks for
        int read;       // bytes read between the waits
        int secondWait;
    };
    const Case cases[] = {
        {"nothing read between", "abc", 3, 0, 3},
        {"part read between", "abc", 3, 1, 2},
        {"the first wait ran out", "x", 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.PurgeBuffers(true, true);
        pty.Write(c.sent);
        // Ends once the bytes came, or at its bound when it asked for more than came.
        const auto bound = c.firstWait > static_cast<int>(c.sent.size())
                               ? std::chrono::milliseconds(200)
                               : std::chrono::milliseconds(2000);
        ASSERT_EQ(port.WaitForReceived(c.firstWait, bound),
                  c.firstWait <= static_cast<int>(c.sent.size()));
        char buffer[8];
        ASSERT_EQ(port.ReadBytes(buffer, c.read), c.read);
        // Nothing more comes: only a look at what waits ends this wait before its bound (at
        // the bound it looks too, and would hide the fault).
        const auto start = Clock::now();
        EXPECT_TRUE(port.WaitForReceived(c.secondWait, std::chrono::milliseconds(4000)));
        EXPECT_LT(MsSince(start), 2000);
    }
}

TEST_F(Data, AWriteTheDeviceDoesNotTakeEndsAtItsTimeLimit) {
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = 200;
    timeouts.WriteTotalMultiplier = 0;
    port.SetTimeouts(timeouts);
    const std::string flood(4 << 20,
                            'x');  // more than the terminal buffers; the master never reads
    const auto start = Clock::now();
    const int sent = port.WriteText(flood);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(flood.size()));
    EXPECT_GE(MsSince(start), 190);
    EXPECT_LT(MsSince(start), 2000);
}

TEST(DataClosed, OperationsOnAClosedPortFail) {
    test::ExpectClosedPortOperationsFail(EBADF);
}

}  // namespace
}  // namespace ortavo
