#pragma once
// A line that goes away under an open port, on any backend's line fixture: the failure is
// handed over once and kept, the port closes itself, and the next opening finds a device
// again; a wait of the main thread under way hears of it too.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"
#include "tests/support/port/LineFixture.h"
#include "tests/support/port/TestLinks.h"
#include "tests/support/port/Timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace ortavo::test {

template <LineFixture Line>
class PortHangUp : public ::testing::Test {
protected:
    // The system's number for the hung-up line, where the backend has one fixed number.
    static void ExpectHangUpNumber(const EComPort& e) {
        if (Line::kHangUp) {
            EXPECT_EQ(e.WinCode(), *Line::kHangUp) << e.Message();
        } else {
            EXPECT_GT(e.WinCode(), 0) << e.Message();
        }
    }

    // Runs hand-overs until the port keeps a failure of its event thread, at most 5 s.
    void PumpUntilFailure() {
        const auto start = Clock::now();
        while (!port.EventThreadFailure() && MsSince(start) < 5000) {
            const int seen = waker.Wakes();
            handOver.Drain();
            if (!port.EventThreadFailure())
                waker.WaitBeyond(seen, 200);
        }
    }

    void ExpectHangUpKept() {
        ASSERT_NE(port.EventThreadFailure(), nullptr) << "the hang-up was not reported";
        try {
            std::rethrow_exception(port.EventThreadFailure());
        } catch (const EComPort& e) {
            EXPECT_EQ(e.Code(), CE_ClearComFailed);
            ExpectHangUpNumber(e);
        }
        EXPECT_FALSE(port.Connected());
    }

    WakeCounter waker;
    THandOver handOver{&waker};
    TComPort port{handOver};
};

TYPED_TEST_SUITE_P(PortHangUp);

// The hang-up comes while the event thread is blocked in a hand-over, so its next wait is the
// one that fails.
TYPED_TEST_P(PortHangUp, AHangUpWhileAHandOverWaitsIsHandedOverAndKept) {
    auto& port = this->port;
    TypeParam line;
    port.SetPort(line.PortName());
    port.Open();
    const int wakes = this->waker.Wakes();
    line.Write("x");
    ASSERT_TRUE(this->waker.WaitBeyond(wakes)) << "no hand-over came";
    line.HangUp();
    this->PumpUntilFailure();
    this->ExpectHangUpKept();

    TypeParam back;
    port.SetPort(back.PortName());
    port.Open();
    EXPECT_EQ(port.WriteText("ok"), 2);
    EXPECT_EQ(back.Read(2), "ok");
    port.Close();
}

// The same while the event thread's wait is under way.
TYPED_TEST_P(PortHangUp, AHangUpEndsAPendingWaitForLineEvents) {
    auto& port = this->port;
    TypeParam line;
    port.SetPort(line.PortName());
    port.Open();
    line.HangUp();
    this->PumpUntilFailure();
    this->ExpectHangUpKept();
    ExpectCode([&] { port.WriteText("x"); }, CEPortNotOpen, -1);
}

// Until the hand-over closes the port, a command that meets the hang-up reports it with the
// line's own error, at its step.
TYPED_TEST_P(PortHangUp, AWriteAfterAHangUpFailsWithTheLinesError) {
    auto& port = this->port;
    TypeParam line;
    port.SetPort(line.PortName());
    port.Open();
    line.HangUp();
    try {
        port.WriteText("x");
        ADD_FAILURE() << "no failure";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_WriteFailed) << e.Message();
        this->ExpectHangUpNumber(e);
    }
    EXPECT_TRUE(port.Connected()) << "closed before the hand-over";
    port.Close();
}

REGISTER_TYPED_TEST_SUITE_P(PortHangUp, AHangUpWhileAHandOverWaitsIsHandedOverAndKept,
                            AHangUpEndsAPendingWaitForLineEvents,
                            AWriteAfterAHangUpFailsWithTheLinesError);

}  // namespace ortavo::test
