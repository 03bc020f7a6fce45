#pragma once
// An open port on a backend's line fixture whose hand-overs the test runs, with a link that
// records what reaches it: the common ground of the contract suites that watch the event
// thread at work.

#include "link/ComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/LineFixture.h"
#include "tests/support/port/TestLinks.h"
#include "tests/support/port/Timing.h"

#include <gtest/gtest.h>

namespace ortavo::test {

template <LineFixture Line>
class OpenPortOn : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(line.PortName());
        port.Open();
    }
    // A closing that hangs would take the whole test program with it.
    void TearDown() override {
        RequireEndsWithin(5000, "closing", [&] { port.Close(); });
    }

    Line line;
    WakeCounter waker;
    THandOver handOver{&waker};
    RecordingLink link;
    TComPort port{handOver};
};

}  // namespace ortavo::test
