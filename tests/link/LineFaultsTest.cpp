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
#include <chrono>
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
    using Clock = TReplyDebt::Clock;
    const struct {
        const char* name;
        int owed;
        Clock::duration sinceGiveUp;  // when the bytes begin to arrive
        std::vector<std::string> arrivals;
        std::string linked;
        long long dropped;
    } cases[] = {
        {"the whole reply with what follows", 2, {}, {"abM"}, "M", 2},
        {"the reply byte by byte", 2, {}, {"a", "b", "M"}, "M", 2},
        {"the second byte only", 1, {}, {"bM"}, "M", 1},
        {"near the end of the grace period", 2, std::chrono::milliseconds(1800), {"abM"}, "M", 2},
        {"after the grace period", 2, std::chrono::milliseconds(2100), {"abM"}, "abM", 0},
        {"nothing owed", 0, {}, {"abM"}, "abM", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.chunks.clear();
        const long long droppedBefore = port.ReplyDebt().Dropped();
        // Given up so long ago that the bytes arrive that long after it.
        port.ReplyDebt().Open(c.owed, Clock::now() - c.sinceGiveUp);
        for (const std::string& bytes : c.arrivals)
            Arrive(bytes);
        EXPECT_EQ(link.All(), c.linked);
        for (const std::string& chunk : link.chunks)
            EXPECT_FALSE(chunk.empty()) << "an empty chunk was handed to the link";
        EXPECT_EQ(port.ReplyDebt().Dropped() - droppedBefore, c.dropped);
        Arrive("N");  // nothing is owed any more
        EXPECT_EQ(link.All(), c.linked + "N");
    }
}

TEST_F(LateBytes, ALaterGiveUpReplacesWhatIsOwed) {
    port.ReplyDebt().Open(2, TReplyDebt::Clock::now());
    port.ReplyDebt().Open(1, TReplyDebt::Clock::now());
    Arrive("abM");
    EXPECT_EQ(link.All(), "bM");
}

TEST_F(LateBytes, AnEndedDebtDropsNothing) {
    port.ReplyDebt().Open(2, TReplyDebt::Clock::now());
    port.ReplyDebt().End();
    Arrive("abM");
    EXPECT_EQ(link.All(), "abM");
}

}  // namespace
}  // namespace ortavo
