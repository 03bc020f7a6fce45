// What the port does about faults of the line itself: output stopped by the device, a line
// that goes away, bytes that come after a command has given up on them.

#include "ComPort.h"
#include "EComPort.h"
#include "HandOver.h"

#include "ExpectComError.h"
#include "PortOnPty.h"
#include "PtyPair.h"
#include "TestLinks.h"

#include <gtest/gtest.h>

#include <cerrno>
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
    ASSERT_TRUE(port.WaitForReceived(1, 2000));
    EXPECT_EQ(port.WriteText(" 8\r"), 0) << "output is stopped";

    port.Close();
    port.Open();
    EXPECT_EQ(port.WriteText(" 8\r"), 3);
    EXPECT_EQ(pty.Read(3), " 8\r");
}

}  // namespace
}  // namespace ortavo
