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
#include <vector>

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

// A port whose hand-overs the test runs, with a link that records what reaches it.
class LateBytes : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(pty.Path());
        port.RegisterLink(&link);
        port.Open();
    }
    void TearDown() override {
        port.Close();
        port.UnRegisterLink(&link);
    }

    // The device sends bytes; the test runs the hand-over that they bring.
    void Arrive(const std::string& bytes) {
        const int wakes = waker.Wakes();
        pty.Write(bytes);
        ASSERT_TRUE(waker.WaitBeyond(wakes)) << "no hand-over came";
        handOver.Drain();
    }

    PtyPair pty;
    test::WakeCounter waker;
    THandOver handOver{&waker};
    test::RecordingLink link;
    TComPort port{handOver};
};

// A late reply would otherwise begin the next line the framer delivers.
TEST_F(LateBytes, OwedBytesThatArriveInTimeAreDropped) {
    const struct {
        const char* name;
        int owed;
        int graceMs;
        std::vector<std::string> arrivals;
        std::string linked;
    } cases[] = {
        {"the whole reply with what follows", 2, 5000, {"abM"}, "M"},
        {"the reply byte by byte", 2, 5000, {"a", "b", "M"}, "M"},
        {"the second byte only", 1, 5000, {"bM"}, "M"},
        {"after the grace period", 2, 0, {"abM"}, "abM"},
        {"nothing owed", 0, 5000, {"abM"}, "abM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.chunks.clear();
        port.DropLateBytes(c.owed, c.graceMs);
        for (const std::string& bytes : c.arrivals)
            Arrive(bytes);
        EXPECT_EQ(link.All(), c.linked);
        for (const std::string& chunk : link.chunks)
            EXPECT_FALSE(chunk.empty()) << "an empty chunk was handed to the link";
        Arrive("N");  // nothing is owed any more
        EXPECT_EQ(link.All(), c.linked + "N");
    }
}

TEST_F(LateBytes, ALaterCallReplacesWhatIsOwed) {
    port.DropLateBytes(2, 5000);
    port.DropLateBytes(1, 5000);
    Arrive("abM");
    EXPECT_EQ(link.All(), "bM");
}

}  // namespace
}  // namespace ortavo
