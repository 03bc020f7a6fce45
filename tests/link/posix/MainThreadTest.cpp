/*
 * Calls a port, a hand-over and a framer from a thread that is not theirs and expects a
 * std::logic_error that names the method. OnAnotherThread makes the call and carries the exception
 * back, and ExpectLogicError checks its type and text. Each test then uses the same object on the
 * test's own thread, to show that the refused calls left nothing behind.
 */
#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "link/HandOver.h"

#include "tests/support/posix/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace ortavo {
namespace {

using test::PtyPair;

// Runs call on a thread of its own; returns what it threw.
std::exception_ptr OnAnotherThread(const std::function<void()>& call) {
    // Written by the other thread and read only after join, which orders the two accesses, so it
    // needs no lock.
    std::exception_ptr thrown;
    std::thread other([&] {
        try {
            call();
        } catch (...) {
            // An exception that left the thread's function would end the whole process through
            // std::terminate.
            thrown = std::current_exception();
        }
    });
    other.join();
    return thrown;
}

void ExpectLogicError(std::exception_ptr thrown, const std::string& names) {
    // Rethrowing a null exception_ptr is undefined, so the helper returns here. The assertion ends
    // only this helper; the calling test goes on to its next case.
    ASSERT_TRUE(thrown) << "no error";
    try {
        std::rethrow_exception(thrown);
    } catch (const std::logic_error& error) {
        // Both the method's name and the reason must be in the text, so a std::logic_error with
        // another cause does not pass.
        EXPECT_NE(std::string(error.what()).find(names), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("thread other than"), std::string::npos)
            << error.what();
    } catch (...) {
        ADD_FAILURE() << "not a std::logic_error";
    }
}

class MainThread : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(pty.Path());
        port.Open();
    }

    // The order matters: port is built with handOver and, being declared last, is destroyed before
    // the hand-over and the terminal it uses.
    PtyPair pty;
    THandOver handOver;
    TComPort port{handOver};
};

// Refused before anything happens: the port is open, unchanged and working afterwards. That
// every operation has the check is not for a list here to say: the port's state is
// GUARDED_BY its thread, so an operation without the check does not compile in the
// clang-tsafety build, and thread_rules_check (thread_rules_test.py) shows it on copies.
TEST_F(MainThread, ARefusalFromAnotherThreadLeavesThePortAsItWas) {
    // Shared by the Ask and ReadBytes cases; 4 bytes is the most either asks for, and each thread
    // is joined before the next one starts.
    char buffer[4];
    const struct {
        const char* name;
        std::function<void(TComPort&)> call;
    } cases[] = {
        {"Open", [](TComPort& p) { p.Open(); }},
        {"Close", [](TComPort& p) { p.Close(); }},
        {"PurgeBuffers", [](TComPort& p) { p.PurgeBuffers(true, true); }},
        {"WriteText", [](TComPort& p) { p.WriteText("x"); }},
        {"Ask", [&](TComPort& p) { p.Ask("x", buffer, 1, std::chrono::milliseconds(0)); }},
        {"ReceivedCount", [](TComPort& p) { p.ReceivedCount(); }},
        {"ReadBytes", [&](TComPort& p) { p.ReadBytes(buffer, 4); }},
        {"WaitForReceived", [](TComPort& p) { p.WaitForReceived(1, std::chrono::milliseconds(0)); }},
        {"BeginBatch", [](TComPort& p) { p.BeginBatch(); }},
        {"EndBatch", [](TComPort& p) { p.EndBatch(); }},
        {"SetPort", [](TComPort& p) { p.SetPort("/dev/null"); }},
        {"SetBaudRate", [](TComPort& p) { p.SetBaudRate(TBaudRate::br9600); }},
        {"SetFlowControlKind", [](TComPort& p) { p.SetFlowControlKind(TFlowControl::fcHardware); }},
        {"SetEvents", [](TComPort& p) { p.SetEvents(0); }},
        {"SetSyncMethod", [](TComPort& p) { p.SetSyncMethod(TSyncMethod::smNone); }},
        {"SetTriggersOnRxChar", [](TComPort& p) { p.SetTriggersOnRxChar(true); }},
        {"RegisterLink", [](TComPort& p) { p.RegisterLink(nullptr); }},
        {"UnRegisterLink", [](TComPort& p) { p.UnRegisterLink(nullptr); }},
    };
    const TLineSettings line = port.LineSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also the expected text: "Open" must be reported as "TComPort::Open",
        // so a name here has to match its method exactly.
        ExpectLogicError(OnAnotherThread([&] { c.call(port); }), std::string("TComPort::") + c.name);
    }
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.Port(), pty.Path());
    EXPECT_TRUE(port.LineSettings() == line);
    EXPECT_EQ(port.BatchDepth(), 0);
    EXPECT_FALSE(port.TriggersOnRxChar());
    EXPECT_EQ(port.WriteText("ok"), 2);
    // Had a refused WriteText or Ask sent its "x", that byte would come out ahead of "ok".
    EXPECT_EQ(pty.Read(2), "ok");
}

TEST_F(MainThread, TheHandOverDrainsOnlyOnItsOwnThread) {
    ExpectLogicError(OnAnotherThread([&] { handOver.Drain(); }), "THandOver::Drain");
    // The condition is true at once, so a call that was wrongly let through would return and fail
    // the test instead of hanging it.
    ExpectLogicError(OnAnotherThread([&] { handOver.DrainUntil([] { return true; }); }),
                     "THandOver::DrainUntil");
    ExpectLogicError(OnAnotherThread([&] {
                         handOver.DrainUntil([] { return true; }, std::chrono::milliseconds(0));
                     }),
                     "THandOver::DrainUntil");
    EXPECT_EQ(handOver.Drain(), 0);
}

// A suite name of its own, because googletest does not allow TEST and TEST_F in one suite, and the
// framer needs no port.
TEST(MainThreadFramer, TheFramerTakesBytesOnlyOnItsOwnThread) {
    TComDataPacket framer;
    framer.SetStopString("\r\n");
    std::string got;
    // Appends instead of assigning, so a packet delivered twice or too early stays visible.
    framer.OnPacket = [&](TComDataPacket*, const std::string& line) { got += line; };
    ExpectLogicError(OnAnotherThread([&] { framer.RxBuf("V1\r\n", 4); }), "TComDataPacket::RxBuf");
    EXPECT_EQ(got, "");
    framer.RxBuf("V1.2\r\n", 6);
    // The stop string is not part of the packet: 6 bytes go in and 4 come out. Had the refused
    // call kept its bytes or delivered them, "V1" would be in the result as well.
    EXPECT_EQ(got, "V1.2");
}

}  // namespace
}  // namespace ortavo
