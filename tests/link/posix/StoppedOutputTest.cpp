// Output that the device has stopped with a stray XOFF, on a pseudo-terminal (bytes that come
// after a command gave up on them are the contract's: PortLateBytes).

#include "link/ComPort.h"
#include "link/HandOver.h"

#include "tests/link/posix/PortOnPty.h"
#include "tests/support/posix/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ortavo {
namespace {

using test::PtyPair;

constexpr char kXoff = '\x13';

// With software flow control a stray XOFF from the device stops output; it must not
// outlast the next opening, which would leave every command unsent.
TEST(StoppedOutput, AnOpeningRestartsIt) {
    test::PortOnPty open;
    TComPort& port = open.port;
    PtyPair& pty = open.pty;
    port.SetFlowControlKind(TFlowControl::fcSoftware);
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = 100;
    timeouts.WriteTotalMultiplier = 0;
    port.SetTimeouts(timeouts);
    // The marker behind the XOFF shows that the terminal has taken the XOFF.
    pty.Write(std::string{kXoff} + "M");
    ASSERT_TRUE(port.WaitForReceived(1, std::chrono::milliseconds(2000)));
    EXPECT_EQ(port.WriteText(" 8\r"), 0) << "output is stopped";

    port.Close();
    port.Open();
    EXPECT_EQ(port.WriteText(" 8\r"), 3);
    EXPECT_EQ(pty.Read(3), " 8\r");
}

}  // namespace
}  // namespace ortavo
