#pragma once
// Opening and closing a port on any backend's line fixture: names without a device, a port
// held by another handle, settings the system refuses, and the end of an open port.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"
#include "tests/support/port/LineFixture.h"
#include "tests/support/port/PortFailures.h"
#include "tests/support/port/TestLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ortavo::test {

template <LineFixture Line>
class PortOpenClose : public ::testing::Test {};

TYPED_TEST_SUITE_P(PortOpenClose);

TYPED_TEST_P(PortOpenClose, NamesWithoutADeviceFailWithTheSystemsNotFound) {
    THandOver handOver;
    TComPort port(handOver);
    for (const std::string& name : TypeParam::MissingNames()) {
        SCOPED_TRACE(name);
        port.SetPort(name);
        ExpectOpenFailure(port, TypeParam::kNotFound);
    }
}

TYPED_TEST_P(PortOpenClose, APortOpensClosesAndOpensAgain) {
    TypeParam line;
    THandOver handOver;
    TComPort port(handOver);
    port.SetPort(line.PortName());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        port.Open();
        EXPECT_TRUE(port.Connected());
        EXPECT_EQ(port.WriteText("ok"), 2);
        EXPECT_EQ(line.Read(2), "ok");
        port.Close();
        EXPECT_FALSE(port.Connected());
    }
}

// The port is opened exclusively: every other opening is refused while it is open.
TYPED_TEST_P(PortOpenClose, APortThisProcessHoldsIsBusyUntilReleased) {
    TypeParam line;
    THandOver handOver;
    TComPort first(handOver);
    TComPort second(handOver);
    first.SetPort(line.PortName());
    second.SetPort(line.PortName());
    first.Open();
    ExpectOpenFailure(second, TypeParam::kBusy);
    EXPECT_EQ(first.WriteText("ok"), 2) << "the refused opening disturbed the open port";
    EXPECT_EQ(line.Read(2), "ok");
    first.Close();
    second.Open();
    EXPECT_TRUE(second.Connected());
}

// A negative size, rate or time-out stands for no value the system takes: cast as it is, a
// write limit of -1 would mean no limit at all. The opening fails at its step, closes the
// port again and leaves the line free for the next one.
TYPED_TEST_P(PortOpenClose, NegativeValuesAreRefusedAtTheirStep) {
    const struct {
        const char* name;
        std::function<void(TComPort&)> apply;
        int code;
    } cases[] = {
        {"negative receive buffer", [](TComPort& p) { p.SetBuffer({-1, 1024}); }, CE_SetupComFailed},
        {"negative transmit buffer", [](TComPort& p) { p.SetBuffer({1024, -1024}); },
         CE_SetupComFailed},
        {"negative custom rate",
         [](TComPort& p) {
             p.SetBaudRate(TBaudRate::brCustom);
             p.SetCustomBaudRate(-9600);
         },
         CE_SetStateFailed},
        {"negative write limit",
         [](TComPort& p) {
             TComTimeouts t = p.Timeouts();
             t.WriteTotalConstant = -1;
             p.SetTimeouts(t);
         },
         CE_TimeoutsFailed},
        {"negative write time per byte",
         [](TComPort& p) {
             TComTimeouts t = p.Timeouts();
             t.WriteTotalMultiplier = -100;
             p.SetTimeouts(t);
         },
         CE_TimeoutsFailed},
        {"read interval below -1",
         [](TComPort& p) {
             TComTimeouts t = p.Timeouts();
             t.ReadInterval = -2;
             p.SetTimeouts(t);
         },
         CE_TimeoutsFailed},
    };
    TypeParam line;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THandOver handOver;
        TComPort port(handOver);
        port.SetPort(line.PortName());
        c.apply(port);
        ExpectCode([&] { port.Open(); }, c.code, TypeParam::kInvalid);
        EXPECT_FALSE(port.Connected());
    }
    // -1 as the read interval is the "return at once" of the default time-outs.
    THandOver handOver;
    TComPort port(handOver);
    port.SetPort(line.PortName());
    port.Open();
    EXPECT_EQ(port.Timeouts().ReadInterval, -1);
    EXPECT_TRUE(port.Connected());
}

TYPED_TEST_P(PortOpenClose, DestroyingAnOpenPortClosesItAndTellsItsLinks) {
    TypeParam line;
    THandOver handOver;
    RecordingLink link;
    {
        TComPort port(handOver);
        port.SetPort(line.PortName());
        port.RegisterLink(&link);
        port.Open();
    }
    EXPECT_EQ(link.destroyed, 1);
    TComPort again(handOver);
    again.SetPort(line.PortName());
    again.Open();
    EXPECT_TRUE(again.Connected());
}

REGISTER_TYPED_TEST_SUITE_P(PortOpenClose, NamesWithoutADeviceFailWithTheSystemsNotFound,
                            APortOpensClosesAndOpensAgain, APortThisProcessHoldsIsBusyUntilReleased,
                            NegativeValuesAreRefusedAtTheirStep,
                            DestroyingAnOpenPortClosesItAndTellsItsLinks);

}  // namespace ortavo::test
