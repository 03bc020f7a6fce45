#pragma once
// Writing, counting, reading and purging on an open port, and the main thread's bounded
// wait for received bytes, on any backend's line fixture.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/LineFixture.h"
#include "tests/support/port/PortFailures.h"
#include "tests/support/port/Timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace ortavo::test {

template <LineFixture Line>
class PortData : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(line.PortName());
        port.Open();
    }

    // Lets the device send bytes and waits until they all wait in the port.
    void Receive(const std::string& bytes) {
        const int before = port.ReceivedCount();
        line.Write(bytes);
        ASSERT_TRUE(port.WaitForReceived(before + static_cast<int>(bytes.size()),
                                         std::chrono::milliseconds(2000)));
    }

    Line line;
    THandOver handOver;  // never drained here: the event thread's hand-overs wait for the close
    TComPort port{handOver};
};

TYPED_TEST_SUITE_P(PortData);

TYPED_TEST_P(PortData, WrittenBytesReachTheDeviceUnchangedAndAnEmptyTextSendsNothing) {
    const std::string bytes("\x20\x38\x0d\x00\x11\x13\x0a\xff", 8);
    EXPECT_EQ(this->port.WriteText(bytes), 8);
    EXPECT_EQ(this->line.Read(8), bytes);
    EXPECT_EQ(this->port.WriteText(""), 0);
    EXPECT_EQ(this->line.Read(1, std::chrono::milliseconds(100)), "");
}

TYPED_TEST_P(PortData, ReceivedBytesArriveUnchangedAndAreCountedWithoutRemovingThem) {
    auto& port = this->port;
    const std::string bytes("\x00\x11\x13\r\n\xff", 6);
    this->Receive(bytes);
    EXPECT_EQ(port.ReceivedCount(), 6);
    EXPECT_EQ(port.ReceivedCount(), 6);
    char buffer[16] = {};
    EXPECT_EQ(port.ReadBytes(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), bytes);
    EXPECT_EQ(port.ReceivedCount(), 0);
}

// A read must never wait for bytes that are not there.
TYPED_TEST_P(PortData, AReadReturnsAtOnceWithWhatIsWaitingAndWithNothingOnAnEmptyQueue) {
    auto& port = this->port;
    this->Receive("Z");
    RequireEndsWithin(3000, "reading", [&] {
        char buffer[2] = {};
        const auto start = Clock::now();
        EXPECT_EQ(port.ReadBytes(buffer, 2), 1);
        EXPECT_EQ(buffer[0], 'Z');
        EXPECT_EQ(port.ReadBytes(buffer, 2), 0);
        EXPECT_EQ(port.ReadBytes(buffer, 0), 0);
        EXPECT_LT(MsSince(start), TypeParam::kPromptMs);
    });
}

TYPED_TEST_P(PortData, PurgingInputDiscardsWhatWaitsAndNotWhatComesLater) {
    auto& port = this->port;
    this->Receive("abc");
    port.PurgeBuffers(true, true);
    EXPECT_EQ(port.ReceivedCount(), 0);
    char buffer[4];
    EXPECT_EQ(port.ReadBytes(buffer, 4), 0);
    this->Receive("d");
    EXPECT_EQ(port.ReadBytes(buffer, 4), 1);
    EXPECT_EQ(buffer[0], 'd');
}

TYPED_TEST_P(PortData, OpeningDiscardsBytesThatWaitedBeforeIt) {
    auto& port = this->port;
    this->Receive("new");
    port.Close();
    this->line.Write("stale");  // sent while nobody had the port open
    port.Open();
    EXPECT_EQ(port.ReceivedCount(), 0);
    EXPECT_FALSE(port.WaitForReceived(1, std::chrono::milliseconds(200)));
    this->Receive("fresh");
    char buffer[8];
    EXPECT_EQ(port.ReadBytes(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "fresh");
}

TYPED_TEST_P(PortData, WaitingForBytesEndsWhenTheyAreThereOrTheTimeIsUp) {
    auto& port = this->port;
    auto& line = this->line;
    line.Write("1");
    auto start = Clock::now();
    EXPECT_FALSE(port.WaitForReceived(2, std::chrono::milliseconds(300)));
    EXPECT_GE(MsSince(start), 295);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(port.ReceivedCount(), 1);

    // The first byte's hand-over is waiting for the main thread, which is in the wait: the
    // second byte must be seen all the same, soon after it came.
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the device answers late
        line.Write("2");
    });
    start = Clock::now();
    const double cpuBefore = ProcessCpuMs();
    EXPECT_TRUE(port.WaitForReceived(2, std::chrono::milliseconds(5000)));
    const double cpu = ProcessCpuMs() - cpuBefore;
    const double waited = MsSince(start);
    device.join();
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 1000);
    EXPECT_LT(cpu, TypeParam::kWaitCpuMs) << "the wait must sleep, not spin";
    char buffer[2];
    EXPECT_EQ(port.ReadBytes(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "12");
}

// A wait goes straight to sleep when every waiting byte still has an arrival to wake it; the
// bytes that an earlier wait has seen arrive have none, and must be found all the same.
TYPED_TEST_P(PortData, AWaitFindsBytesThatAnEarlierWaitSawArrive) {
    auto& port = this->port;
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
        this->line.Write(c.sent);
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

TYPED_TEST_P(PortData, AWriteTheDeviceDoesNotTakeEndsAtItsTimeLimit) {
    auto& port = this->port;
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = 200;
    timeouts.WriteTotalMultiplier = 0;
    port.SetTimeouts(timeouts);
    // More than the terminal buffers; the device never reads.
    const std::string flood(4 << 20, 'x');
    RequireEndsWithin(10000, "the write", [&] {
        const auto start = Clock::now();
        const int sent = port.WriteText(flood);
        EXPECT_GT(sent, 0);
        EXPECT_LT(sent, static_cast<int>(flood.size()));
        EXPECT_GE(MsSince(start), 190);
        EXPECT_LT(MsSince(start), 2000);
    });
}

// Without a device there is nothing to ask: the system's own number for that.
TYPED_TEST_P(PortData, OperationsOnAClosedPortFail) {
    this->port.Close();
    ExpectClosedPortOperationsFail(TypeParam::kNoDevice);
}

REGISTER_TYPED_TEST_SUITE_P(PortData, WrittenBytesReachTheDeviceUnchangedAndAnEmptyTextSendsNothing,
                            ReceivedBytesArriveUnchangedAndAreCountedWithoutRemovingThem,
                            AReadReturnsAtOnceWithWhatIsWaitingAndWithNothingOnAnEmptyQueue,
                            PurgingInputDiscardsWhatWaitsAndNotWhatComesLater,
                            OpeningDiscardsBytesThatWaitedBeforeIt,
                            WaitingForBytesEndsWhenTheyAreThereOrTheTimeIsUp,
                            AWaitFindsBytesThatAnEarlierWaitSawArrive,
                            AWriteTheDeviceDoesNotTakeEndsAtItsTimeLimit,
                            OperationsOnAClosedPortFail);

}  // namespace ortavo::test
