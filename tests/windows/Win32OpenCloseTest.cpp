// Opening and closing COM ports on Windows.

#include "ComPort.h"
#include "EComPort.h"
#include "HandOver.h"

#include "PortFailures.h"
#include "WinePorts.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace ortavo {
namespace {

using test::ComOnPty;
using test::ExpectOpenFailure;

TEST(Win32OpenClose, NamesWithoutADeviceFailWithFileNotFound) {
    THandOver handOver;
    TComPort port(handOver);
    for (const char* name : {"COM9", "COM99", "ORTAVO0"}) {
        // All three names share the check below, so the trace puts the failing name into the
        // message.
        SCOPED_TRACE(name);
        port.SetPort(name);
        ExpectOpenFailure(port, ERROR_FILE_NOT_FOUND);
    }
}

TEST(Win32OpenClose, APortOpensClosesAndOpensAgain) {
    ComOnPty pty;
    THandOver handOver;
    TComPort port(handOver);
    port.SetPort(pty.Port());
    // The second round shows that Close gave the device up: a handle left over from the first
    // would make the exclusive opening fail.
    for (int round = 0; round < 2; ++round) {
        port.Open();
        EXPECT_TRUE(port.Connected());
        EXPECT_EQ(port.WriteText("ok"), 2);
        EXPECT_EQ(pty.Read(2), "ok");
        port.Close();
        EXPECT_FALSE(port.Connected());
    }
}

// The port is opened exclusively: Windows refuses every other handle while it is open.
TEST(Win32OpenClose, APortThisProcessHoldsIsBusyUntilReleased) {
    // Locals are destroyed in reverse order, so second, still open at the end, goes before the
    // hand-over and the pty it works with.
    ComOnPty pty;
    THandOver handOver;
    TComPort first(handOver);
    TComPort second(handOver);
    first.SetPort(pty.Port());
    second.SetPort(pty.Port());
    first.Open();
    ExpectOpenFailure(second, ERROR_ACCESS_DENIED);
    first.Close();
    // The object that was just refused is used again, so a failed opening must not spoil a later
    // one.
    second.Open();
    EXPECT_TRUE(second.Connected());
}

}  // namespace
}  // namespace ortavo
