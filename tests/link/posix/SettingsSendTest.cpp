/*
 * Checks which calls a port makes to the system when its settings change, and when it makes them.
 * The fixture's port works through a CountingSystem, whose log names an opening or a closing and
 * the three groups of settings: buffers, line and timeouts. A test usually opens the port, empties
 * the log with Sent(), makes a change and compares what was logged since. Where the log cannot
 * show what was sent, the test reads the terminal's own settings or data. The last test needs no
 * log: it covers the rules for registering links.
 */
#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/posix/CountingSystem.h"
#include "tests/support/port/ExpectComError.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/port/TestLinks.h"

#include <gtest/gtest.h>

namespace ortavo {
namespace {

using test::CountingSystem;
using test::PtyPair;
using Calls = std::vector<std::string>;

// The full set in its sending order, as the end of a batch on an open port logs it.
const Calls kAll = {"buffers", "line", "timeouts"};

using test::ExpectCode;

class SettingsSend : public ::testing::Test {
protected:
    void SetUp() override { port.SetPort(pty.Path()); }

    // The calls since the last look.
    Calls Sent() {
        // Copied before the log is cleared, so each look starts from an empty log; a call whose
        // result is dropped just empties it.
        Calls calls = system.Calls();
        system.ClearCalls();
        return calls;
    }

    PtyPair pty;
    CountingSystem system;
    THandOver handOver;
    // Declared last and so destroyed first, while the hand-over and the system it was given still
    // exist.
    TComPort port{handOver, &system};
};

TEST_F(SettingsSend, AChangeOnAnOpenPortSendsWhatItTouches) {
    port.Open();
    Sent();
    port.SetBaudRate(TBaudRate::br9600);
    EXPECT_EQ(Sent(), Calls{"line"});
    port.SetEventChar(5);
    EXPECT_EQ(Sent(), Calls{"line"});
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = 500;
    port.SetTimeouts(timeouts);
    EXPECT_EQ(Sent(), Calls{"timeouts"});
    TComBuffer buffer = port.Buffer();
    buffer.InputSize = 4096;
    port.SetBuffer(buffer);
    EXPECT_EQ(Sent(), Calls{"buffers"});
    // The choice of events belongs to none of the three groups, so even an open port sends
    // nothing.
    port.SetEvents(evRxChar);
    EXPECT_EQ(Sent(), Calls{});
}

TEST_F(SettingsSend, EqualValuesSendNothingExceptTheFlowControlKind) {
    port.Open();
    Sent();
    port.SetBaudRate(port.BaudRate());
    port.SetDataBits(port.DataBits());
    port.SetParity(port.Parity());
    port.SetFlowControl(port.FlowControl());
    // Counts as an equal value only because a fresh port has CTS flow off.
    port.SetOutCTSFlow(false);
    port.SetTimeouts(port.Timeouts());
    port.SetBuffer(port.Buffer());
    EXPECT_EQ(Sent(), Calls{});
    // Setting the kind sends the line without regard to whether anything differs.
    port.SetFlowControlKind(TFlowControl::fcNone);
    EXPECT_EQ(Sent(), Calls{"line"});
    port.SetFlowControlKind(TFlowControl::fcCustom);
    EXPECT_EQ(Sent(), Calls{"line"});
}

TEST_F(SettingsSend, AClosedPortOnlyRecordsAndTheOpeningSends) {
    port.SetBaudRate(TBaudRate::br9600);
    port.SetStopBits(TStopBits::sbTwoStopBits);
    EXPECT_EQ(Sent(), Calls{});
    port.Open();
    // The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(Sent(), (Calls{"open " + pty.Path(), "buffers", "line", "timeouts"}));
    // The log shows only that a line was sent; the flag shows that it carried the recorded stop
    // bits.
    EXPECT_NE(pty.SlaveTermios().c_cflag & CSTOPB, 0u);
}

TEST_F(SettingsSend, ABatchSendsEverythingOnceAtItsOutermostEnd) {
    port.Open();
    Sent();
    port.BeginBatch();
    port.BeginBatch();
    port.SetBaudRate(TBaudRate::br9600);
    port.SetDataBits(TDataBits::dbSeven);
    port.SetFlowControlKind(TFlowControl::fcSoftware);
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalMultiplier = 10;
    port.SetTimeouts(timeouts);
    // The depth goes from 2 to 1, so the changes are still held back.
    port.EndBatch();
    EXPECT_EQ(Sent(), Calls{});
    EXPECT_EQ(port.BatchDepth(), 1);
    port.EndBatch();
    // Buffers are sent too, though the batch never changed them: its end sends the whole set, not
    // the touched groups.
    EXPECT_EQ(Sent(), kAll);
    EXPECT_EQ(port.BatchDepth(), 0);
    // One end too many is harmless: the depth stays 0 instead of falling to -1, and nothing is
    // sent again.
    port.EndBatch();
    EXPECT_EQ(Sent(), Calls{});
    EXPECT_EQ(port.BatchDepth(), 0);
    EXPECT_NE(pty.SlaveTermios().c_iflag & IXON, 0u);
}

TEST_F(SettingsSend, ABatchOnAClosedPortSendsNothing) {
    port.BeginBatch();
    port.SetBaudRate(TBaudRate::br9600);
    port.EndBatch();
    EXPECT_EQ(Sent(), Calls{});
}

TEST_F(SettingsSend, AnOpeningInsideABatchSendsWhenTheBatchEnds) {
    port.BeginBatch();
    port.Open();
    // A batch holds back the settings but not the opening itself.
    EXPECT_EQ(Sent(), Calls{"open " + pty.Path()});
    EXPECT_TRUE(port.Connected());
    port.EndBatch();
    EXPECT_EQ(Sent(), kAll);
}

TEST_F(SettingsSend, APortChangeWhileOpenReopensUnderTheNewName) {
    PtyPair other;
    port.Open();
    Sent();
    port.SetPort(other.Path());
    EXPECT_TRUE(port.Connected());
    // The old terminal is closed before the new one is opened, and the new one gets the full set.
    EXPECT_EQ(Sent(), (Calls{"close", "open " + other.Path(), "buffers", "line", "timeouts"}));
    EXPECT_EQ(port.WriteText("B"), 1);
    EXPECT_EQ(other.Read(1), "B");

    THandOver otherHandOver;
    TComPort first(otherHandOver);
    first.SetPort(pty.Path());
    first.Open();  // the old port was let go
}

TEST_F(SettingsSend, APortChangeInsideABatchReopensAndSendsAtTheEnd) {
    PtyPair other;
    port.Open();
    Sent();
    port.BeginBatch();
    port.SetPort(other.Path());
    EXPECT_EQ(Sent(), (Calls{"close", "open " + other.Path()}));
    port.EndBatch();
    EXPECT_EQ(Sent(), kAll);
}

TEST_F(SettingsSend, AFailedReopenLeavesThePortClosed) {
    port.Open();
    ExpectCode([&] { port.SetPort("/dev/ortavo-no-such-port"); }, CE_OpenFailed, ENOENT);
    // The old terminal is not reopened after the failure, and the port keeps the new name.
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Port(), "/dev/ortavo-no-such-port");
}

TEST_F(SettingsSend, APortChangeWhileClosedIsOnlyRecorded) {
    port.SetPort("/dev/ortavo-no-such-port");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(Sent(), Calls{});
}

TEST_F(SettingsSend, SyncMethodCannotChangeWhileOpen) {
    port.SetSyncMethod(TSyncMethod::smThreadSync);
    port.Open();
    port.SetSyncMethod(TSyncMethod::smThreadSync);  // not a change
    ExpectCode([&] { port.SetSyncMethod(TSyncMethod::smWindowSync); }, CE_ConnChangeProp, -1,
               "Cannot set property while connected");
    EXPECT_EQ(port.SyncMethod(), TSyncMethod::smThreadSync);
    port.Close();
    port.SetSyncMethod(TSyncMethod::smNone);
    EXPECT_EQ(port.SyncMethod(), TSyncMethod::smNone);
}

TEST(Links, RegistrationRules) {
    THandOver handOver;
    TComPort port(handOver);
    test::RecordingLink link;
    test::RecordingLink stranger;
    port.RegisterLink(&link);
    EXPECT_TRUE(port.HasLink());
    ExpectCode([&] { port.RegisterLink(&link); }, CE_RegFailed, -1, "Link (un)registration failed");
    ExpectCode([&] { port.UnRegisterLink(&stranger); }, CE_RegFailed, -1,
               "Link (un)registration failed");
    port.SetTriggersOnRxChar(false);  // not a change
    ExpectCode([&] { port.SetTriggersOnRxChar(true); }, CE_HasLink, -1,
               "A component is linked to OnRxBuf event");
    EXPECT_FALSE(port.TriggersOnRxChar());
    // Lifts the refusal above, and must come before the link goes out of scope, which happens
    // before the port's own end.
    port.UnRegisterLink(&link);
    EXPECT_FALSE(port.HasLink());
    port.SetTriggersOnRxChar(true);
    EXPECT_TRUE(port.TriggersOnRxChar());
    EXPECT_EQ(link.destroyed, 0);
}

}  // namespace
}  // namespace ortavo
