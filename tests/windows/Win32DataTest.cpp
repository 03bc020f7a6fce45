// Writing, counting, reading and purging on a COM port, and the main thread's bounded wait
// for received bytes.

#include "ComPort.h"
#include "EComPort.h"
#include "HandOver.h"

#include "PortFailures.h"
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
using test::RequireEndsWithin;
using Clock = std::chrono::steady_clock;

class Win32Data : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(pty.Port());
        port.Open();
    }

    void Receive(const std::string& bytes) {
        const int before = port.ReceivedCount();
        pty.Write(bytes);
        ASSERT_TRUE(port.WaitForReceived(before + static_cast<int>(bytes.size()), std::chrono::milliseconds(2000)));
    }

    ComOnPty pty;
    THandOver handOver;  // never drained here: the event thread's hand-overs wait for the close
    TComPort port{handOver};
};

TEST_F(Win32Data, WrittenBytesReachTheDeviceUnchanged) {
    const std::string bytes("\x20\x38\x0d\x00\x11\x13\x0a\xff", 8);
    EXPECT_EQ(port.WriteText(bytes), 8);
    EXPECT_EQ(pty.Read(8), bytes);
    EXPECT_EQ(port.WriteText(""), 0);
    EXPECT_EQ(pty.Read(1, 100), "");
}

TEST_F(Win32Data, ReceivedBytesArriveUnchangedAndAreCountedWithoutRemovingThem) {
    const std::string bytes("\x00\x11\x13\r\n\xff", 6);
    Receive(bytes);
    EXPECT_EQ(port.ReceivedCount(), 6);
    EXPECT_EQ(port.ReceivedCount(), 6);
    char buffer[16] = {};
    EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), bytes);
    EXPECT_EQ(port.ReceivedCount(), 0);
}

// A read must never wait for bytes that are not there.
TEST_F(Win32Data, AReadReturnsAtOnceWithWhatIsWaitingAndWithNothingOnAnEmptyQueue) {
    Receive("Z");
    RequireEndsWithin(3000, "reading", [&] {
        char buffer[2] = {};
        const auto start = Clock::now();
        EXPECT_EQ(port.ReadBytes(buffer, 2), 1);
        EXPECT_EQ(buffer[0], 'Z');
        EXPECT_EQ(port.ReadBytes(buffer, 2), 0);
        EXPECT_EQ(port.ReadBytes(buffer, 0), 0);
        EXPECT_LT(MsSince(start), 500);
    });
}

TEST_F(Win32Data, PurgingInputDiscardsWhatWaitsAndNotWhatComesLater) {
    Receive("abc");
    port.PurgeBuffers(true, true);
    EXPECT_EQ(port.ReceivedCount(), 0);
    Receive("d");
    char buffer[4];
    EXPECT_EQ(port.ReadBytes(buffer, 4), 1);
    EXPECT_EQ(buffer[0], 'd');
}

TEST_F(Win32Data, OpeningDiscardsBytesThatWaitedBeforeIt) {
    Receive("new");
    port.Close();
    pty.Write("stale");  // sent while nobody had the port open
    port.Open();
    EXPECT_EQ(port.ReceivedCount(), 0);
    EXPECT_FALSE(port.WaitForReceived(1, std::chrono::milliseconds(200)));
    Receive("fresh");
    char buffer[8];
    EXPECT_EQ(port.ReadBytes(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "fresh");
}

TEST_F(Win32Data, WaitingForBytesEndsWhenTheyAreThereOrTheTimeIsUp) {
    pty.Write("1");
    auto start = Clock::now();
    EXPECT_FALSE(port.WaitForReceived(2, std::chrono::milliseconds(300)));
    EXPECT_GE(MsSince(start), 295);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(port.ReceivedCount(), 1);

    // The first byte's hand-over is waiting for the main thread, which is in the wait: the
    // second byte must be seen all the same, soon after it came.
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the device answers late
        pty.Write("2");
    });
    start = Clock::now();
    const double cpuBefore = ProcessCpuMs();
    EXPECT_TRUE(port.WaitForReceived(2, std::chrono::milliseconds(5000)));
    const double cpu = ProcessCpuMs() - cpuBefore;
    const double waited = MsSince(start);
    device.join();
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 1000);
    EXPECT_LT(cpu, 100) << "the wait must sleep, not spin";
    char buffer[2];
    EXPECT_EQ(port.ReadBytes(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "12");
}

TEST_F(Win32Data, AWriteTheDeviceDoesNotTakeEndsNearItsTimeLimit) {
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = 200;
    timeouts.WriteTotalMultiplier = 0;
    port.SetTimeouts(timeouts);
    const std::string flood(4 << 20, 'x');  // more than the pty buffers; the helper never reads
    RequireEndsWithin(10000, "the write", [&] {
        const auto start = Clock::now();
        const int sent = port.WriteText(flood);
        EXPECT_LT(sent, static_cast<int>(flood.size()));
        EXPECT_GE(MsSince(start), 190);
        EXPECT_LT(MsSince(start), 3000);
    });
}

// Without a device there is no handle to ask: Windows' own number for that.
TEST(Win32DataClosed, OperationsOnAClosedPortFail) {
    test::ExpectClosedPortOperationsFail(ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace ortavo
