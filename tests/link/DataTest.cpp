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
    ASSERT_TRUE(port.WaitForReceived(6, 2000));
    EXPECT_EQ(port.ReceivedCount(), 6);
    EXPECT_EQ(port.ReceivedCount(), 6);
    char buffer[16] = {};
    EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), bytes);
    EXPECT_EQ(port.ReceivedCount(), 0);
}

TEST_F(Data, AReadReturnsAtOnceWithWhatIsWaiting) {
    pty.Write("Z");
    ASSERT_TRUE(port.WaitForReceived(1, 2000));
    char buffer[2] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadBytes(buffer, 2), 1);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(port.ReadBytes(buffer, 2), 0);
    EXPECT_LT(MsSince(start), 100);
}

TEST_F(Data, PurgingInputDiscardsWhatWaitsAndNotWhatComesLater) {
    pty.Write("abc");
    ASSERT_TRUE(port.WaitForReceived(3, 2000));
    port.PurgeBuffers(true, true);
    EXPECT_EQ(port.ReceivedCount(), 0);
    char buffer[4];
    EXPECT_EQ(port.ReadBytes(buffer, 4), 0);
    pty.Write("d");
    ASSERT_TRUE(port.WaitForReceived(1, 2000));
    EXPECT_EQ(port.ReadBytes(buffer, 4), 1);
    EXPECT_EQ(buffer[0], 'd');
}

TEST_F(Data, WaitingForBytesEndsWhenTheyAreThereOrTheTimeIsUp) {
    pty.Write("1");
    auto start = Clock::now();
    EXPECT_FALSE(port.WaitForReceived(2, 300));
    EXPECT_GE(MsSince(start), 290);
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(port.ReceivedCount(), 1);

    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the second byte comes late
        pty.Write("2");
    });
    start = Clock::now();
    const double cpuBefore = ProcessCpuMs();
    EXPECT_TRUE(port.WaitForReceived(2, 5000));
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
