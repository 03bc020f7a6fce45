// The settings value against a real port: taken from it, and applied to it in one batch, as
// the settings file's load and the setup dialog's OK apply it. A recording serial system
// below the operating-system interface shows what reaches the device, and when.

#include "config/PortSettings.h"

#include "link/ComPort.h"
#include "tests/support/posix/CountingSystem.h"
#include "link/EComPort.h"
#include "link/HandOver.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <termios.h>

namespace ortavo {
namespace {

using Calls = std::vector<std::string>;

TPortSettings Unusual() {
    TPortSettings s;
    s.Port = "/dev/ttyUSB3";
    s.BaudRate = TBaudRate::brCustom;
    s.CustomBaudRate = 250000;
    s.DataBits = TDataBits::dbSeven;
    s.StopBits = TStopBits::sbTwoStopBits;
    s.Parity = TParityBits::prMark;
    s.ControlRTS = TRTSFlowControl::rtsToggle;
    s.XonXoffIn = true;
    return s;
}

TEST(PortSettingsValue, DefaultsAreTheWindowsAndApplyRoundTrips) {
    THandOver handOver;
    TComPort port(handOver);
    EXPECT_EQ(TPortSettings::Of(port), TPortSettings{});
    EXPECT_EQ(TPortSettings{}.FlowControlKind(), TFlowControl::fcNone);

    const TComFlowControl fixedBefore = port.FlowControl();
    Unusual().ApplyTo(port);
    EXPECT_EQ(TPortSettings::Of(port), Unusual());
    EXPECT_EQ(port.BatchDepth(), 0);
    // The flags outside the value stay as they were.
    EXPECT_EQ(port.FlowControl().ControlDTR, fixedBefore.ControlDTR);
    EXPECT_EQ(port.FlowControl().XonChar, fixedBefore.XonChar);
    EXPECT_EQ(port.FlowControl().TxContinueOnXoff, fixedBefore.TxContinueOnXoff);
}

// The value's flow-control kind is the port's mapping, both ways.
TEST(PortSettingsValue, FlowControlKindMatchesThePorts) {
    const TFlowControl kinds[] = {TFlowControl::fcHardware, TFlowControl::fcSoftware,
                                  TFlowControl::fcNone, TFlowControl::fcCustom};
    for (const TFlowControl start : {TFlowControl::fcHardware, TFlowControl::fcNone})
        for (const TFlowControl kind : kinds) {
            SCOPED_TRACE(static_cast<int>(kind));
            THandOver handOver;
            TComPort port(handOver);
            port.SetFlowControlKind(start);
            port.SetXonXoffOut(true);  // a mix only fcCustom keeps
            TPortSettings s = TPortSettings::Of(port);
            EXPECT_EQ(s.FlowControlKind(), port.FlowControlKind());
            s.SetFlowControlKind(kind);
            port.SetFlowControlKind(kind);
            EXPECT_EQ(s, TPortSettings::Of(port));
        }
}

speed_t SpeedOf(const test::PtyPair& pty) {
    const termios line = pty.SlaveTermios();
    return ::cfgetospeed(&line);
}

// A port open on one pseudo-terminal, with a second one to move to.
class OpenPortBatch : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(first.Path());
        port.Open();
        system.ClearCalls();
    }
    void TearDown() override { port.Close(); }

    THandOver handOver;
    test::CountingSystem system;
    TComPort port{handOver, &system};
    test::PtyPair first, second;
    test::TempFolder folder;
    const std::string path = folder.File("tester.INI");
};

// Whatever changes, the line goes out once, whole, after every value is recorded; a new name
// reopens first. The load takes exactly this way.
TEST_F(OpenPortBatch, DeviceSeesOneReopenAndOneSendingOfEverything) {
    TPortSettings s = TPortSettings::Of(port);
    s.ApplyTo(port);
    EXPECT_EQ(system.Calls(), (Calls{"buffers", "line", "timeouts"}));

    system.ClearCalls();
    s.Port = second.Path();
    s.BaudRate = TBaudRate::br19200;
    s.StopBits = TStopBits::sbTwoStopBits;
    s.ApplyTo(port);
    EXPECT_EQ(system.Calls(),
              (Calls{"close", "open " + second.Path(), "buffers", "line", "timeouts"}));
    EXPECT_EQ(SpeedOf(second), B19200);

    system.ClearCalls();
    test::WriteBytes(path, "[ComPort]\r\nPort=" + first.Path() + "\r\nBaudRate=2400\r\n");
    LoadPortSettings(port, path);
    EXPECT_EQ(system.Calls(),
              (Calls{"close", "open " + first.Path(), "buffers", "line", "timeouts"}));
    EXPECT_EQ(SpeedOf(first), B2400);
    EXPECT_EQ(port.StopBits(), TStopBits::sbTwoStopBits);  // not in the file: kept
    EXPECT_EQ(port.BatchDepth(), 0);
}

// A failed reopen ends the batch at the name: the settings after it are not recorded, the
// port is left closed, and the failure is raised.
TEST_F(OpenPortBatch, FailedReopenStopsAtTheName) {
    TPortSettings s = TPortSettings::Of(port);
    s.Port = "/dev/pts/no-such-port";
    s.BaudRate = TBaudRate::br300;
    try {
        s.ApplyTo(port);
        ADD_FAILURE() << "the apply did not fail";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_OpenFailed);
    }
    EXPECT_EQ(system.Calls(), (Calls{"close", "open /dev/pts/no-such-port"}));
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.BatchDepth(), 0);
    EXPECT_EQ(port.BaudRate(), TBaudRate::br115200);
}

}  // namespace
}  // namespace ortavo
