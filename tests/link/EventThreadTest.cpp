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
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ortavo {
namespace {

using test::ProcessCpuMs;
using test::PtyPair;
using test::RecordingLink;
using test::WakeCounter;

// CPU time the whole process uses while the main thread sleeps for ms.
double CpuWhileIdleMs(int ms) {
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ProcessCpuMs() - before;
}

using test::ExpectCode;

// The main thread's side is pumped by hand: a hand-over runs only when the test drains.
class EventThread : public ::testing::Test {
protected:
    void SetUp() override {
        port.SetPort(pty.Path());
        port.Open();
    }

    // Lets the device send bytes and waits until they all wait in the port.
    void Receive(const std::string& bytes) {
        const int before = port.ReceivedCount();
        pty.Write(bytes);
        ASSERT_TRUE(port.WaitForReceived(before + static_cast<int>(bytes.size()), std::chrono::milliseconds(2000)));
    }

    // Waits until a hand-over beyond the seen ones is queued, then runs it.
    void PumpAfter(int seenWakes) {
        ASSERT_TRUE(waker.WaitBeyond(seenWakes)) << "no hand-over came";
        EXPECT_EQ(handOver.Drain(), 1);
    }

    PtyPair pty;
    WakeCounter waker;
    THandOver handOver{&waker};
    RecordingLink link;
    TComPort port{handOver};
};

TEST_F(EventThread, ReceivedBytesReachTheLinkAsOneChunkOnTheMainThread) {
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    Receive("V1.2\r\n");
    PumpAfter(wakes);
    EXPECT_EQ(link.chunks, std::vector<std::string>{"V1.2\r\n"});
    EXPECT_EQ(link.thread, std::this_thread::get_id());
    EXPECT_EQ(port.ReceivedCount(), 0);
}

TEST_F(EventThread, BytesACommandReadsAreItsOwnAndWhatItLeavesComesAtTheNextPump) {
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    // A command handler: it drains nothing while it runs.
    Receive("AB");
    char reply[2];
    ASSERT_EQ(port.ReadBytes(reply, 2), 2);
    EXPECT_EQ(std::string(reply, 2), "AB");
    Receive("CD");
    EXPECT_TRUE(link.chunks.empty());
    // Back in the message loop.
    PumpAfter(wakes);
    EXPECT_EQ(link.All(), "CD");
    EXPECT_FALSE(waker.WaitBeyond(waker.Wakes(), 200)) << "nothing is left to hand over";
}

TEST_F(EventThread, WithoutALinkBytesStayAndAreHandedOverOnlyWhenMoreArrive) {
    int wakes = waker.Wakes();
    Receive("XY");
    PumpAfter(wakes);
    EXPECT_EQ(port.ReceivedCount(), 2) << "no one took them";

    wakes = waker.Wakes();
    EXPECT_LT(CpuWhileIdleMs(300), 30) << "unread bytes must not make the event thread spin";
    EXPECT_EQ(waker.Wakes(), wakes) << "the same bytes were handed over again";

    Receive("Z");
    PumpAfter(wakes);
    port.RegisterLink(&link);
    wakes = waker.Wakes();
    Receive("W");
    PumpAfter(wakes);
    EXPECT_EQ(link.chunks, std::vector<std::string>{"XYZW"});
}

TEST_F(EventThread, BytesLeftAfterACommandsPartialReadStillReachTheLink) {
    const int wakes = waker.Wakes();
    Receive("123");
    PumpAfter(wakes);  // no link yet: the three bytes stay
    port.RegisterLink(&link);
    const int seen = waker.Wakes();
    char first;
    ASSERT_EQ(port.ReadBytes(&first, 1), 1);  // a command takes one byte and leaves two
    PumpAfter(seen);
    EXPECT_EQ(link.All(), "23");
}

// A command's wait-and-read: the reply is read once all of it waits, even when it comes in
// pieces, and never reaches the link; after a wait that timed out, input is the event
// thread's again.
TEST_F(EventThread, ReadWhenWaitingTakesTheWholeReplyOrNothingAndGivesInputBack) {
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    pty.Write("A");  // may be handed over before the wait begins: the hand-over waits
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the wait begin
        pty.Write("B");
    });
    char reply[2] = {0, 0};
    const bool got = port.ReadWhenWaiting(reply, 2, std::chrono::milliseconds(5000));
    rest.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(reply, 2), "AB");

    EXPECT_FALSE(port.ReadWhenWaiting(reply, 1, std::chrono::milliseconds(50))) << "nothing came";
    Receive("late");
    PumpAfter(wakes);
    EXPECT_EQ(link.All(), "late") << "the reply stayed the command's";

    test::ExpectCode(
        [&] {
            port.Close();
            port.ReadWhenWaiting(reply, 2, std::chrono::milliseconds(10));
        },
        CEPortNotOpen, -1);
}

TEST_F(EventThread, ClosingWhileAHandOverWaitsDeliversItFirst) {
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    Receive("late");
    ASSERT_TRUE(waker.WaitBeyond(wakes));
    port.Close();
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(link.All(), "late");
}

TEST_F(EventThread, BytesStillWaitingWhenTheEventThreadEndsAreDiscarded) {
    Receive("old");
    port.Close();
    EXPECT_EQ(pty.SlaveWaiting(), 0);
}

TEST_F(EventThread, AnOpeningStartsWithEmptyBuffers) {
    port.SetEvents(0);  // no event thread, so nothing discards at the close
    port.Close();
    pty.Write("stale");
    port.Open();
    EXPECT_EQ(port.ReceivedCount(), 0);
}

TEST_F(EventThread, AFailingLinkEndsTheEventThreadUntilTheNextOpening) {
    port.RegisterLink(&link);
    link.throwOnRx = true;
    int wakes = waker.Wakes();
    Receive("a");
    PumpAfter(wakes);
    const std::exception_ptr failure = port.EventThreadFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);

    wakes = waker.Wakes();
    pty.Write("b");  // the ending thread may discard it, but it must not hand it over
    EXPECT_FALSE(waker.WaitBeyond(wakes, 300)) << "the event thread has ended";
    EXPECT_EQ(link.All(), "a");

    port.Close();
    link.throwOnRx = false;
    port.Open();
    EXPECT_EQ(port.EventThreadFailure(), nullptr);
    wakes = waker.Wakes();
    Receive("c");
    PumpAfter(wakes);
    EXPECT_EQ(link.All(), "ac");
}

// The event thread waits for the hand-over that runs the link, so a close in there could
// never finish: it is refused at once, and the port goes on as before.
TEST_F(EventThread, ClosingOrRenamingFromInsideTheLinkIsRefusedInsteadOfHanging) {
    struct ClosingLink : TComLink {
        TComPort* port = nullptr;
        PtyPair* other = nullptr;
        std::vector<std::string> refused;
        void RxBuf(const char*, std::size_t) override {
            const std::function<void()> attempts[] = {
                [&] { port->Close(); },
                [&] { port->SetConnected(false); },
                [&] { port->SetPort(other->Path()); },
            };
            for (const auto& attempt : attempts) {
                try {
                    attempt();
                } catch (const std::logic_error& e) {
                    refused.emplace_back(e.what());
                }
            }
        }
    } closing;
    PtyPair other;
    closing.port = &port;
    closing.other = &other;
    port.RegisterLink(&closing);
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    Receive("x");
    PumpAfter(wakes);
    ASSERT_EQ(closing.refused.size(), 3u);
    EXPECT_NE(closing.refused[0].find("Close"), std::string::npos) << closing.refused[0];
    EXPECT_NE(closing.refused[2].find("SetPort"), std::string::npos) << closing.refused[2];
    EXPECT_EQ(port.Port(), pty.Path());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.EventThreadFailure(), nullptr);
    EXPECT_EQ(link.All(), "x") << "the next link still got the chunk";

    port.Close();  // outside the hand-over it works
    EXPECT_FALSE(port.Connected());
    port.UnRegisterLink(&closing);
}

TEST_F(EventThread, AnIdleEventThreadUsesNoCpu) {
    port.RegisterLink(&link);
    EXPECT_LT(CpuWhileIdleMs(300), 20);
    EXPECT_EQ(waker.Wakes(), 0);
}

// The command that meets the hang-up reports it; the hand-over then closes the port, so that
// the next opening opens the device again instead of every command failing on the old one.
TEST_F(EventThread, AHangUpIsHandedOverOnceAndClosesThePort) {
    // The port is named by a link, as udev names an adapter, so that it can be unplugged and
    // plugged in again under the same name.
    char folder[] = "/tmp/ortavo-hangup-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/port";
    ASSERT_EQ(symlink(pty.Path().c_str(), name.c_str()), 0);
    port.Close();
    port.SetPort(name);
    port.Open();
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    pty.CloseMaster();
    ASSERT_TRUE(waker.WaitBeyond(wakes));

    char buffer[4];
    ExpectCode([&] { port.WriteText("x"); }, CE_WriteFailed, EIO);
    ExpectCode([&] { port.ReceivedCount(); }, CE_ClearComFailed, EIO);
    ExpectCode([&] { port.ReadBytes(buffer, 4); }, CE_ReadFailed, EIO);
    ExpectCode([&] { port.PurgeBuffers(true, true); }, CE_PurgeFailed, EIO);
    ExpectCode([&] { port.WaitForReceived(1, std::chrono::milliseconds(1000)); }, CE_ClearComFailed, EIO);
    EXPECT_TRUE(port.Connected()) << "closed before the hand-over";

    EXPECT_EQ(handOver.Drain(), 1);
    EXPECT_FALSE(port.Connected());
    const std::exception_ptr failure = port.EventThreadFailure();
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_ClearComFailed);
        EXPECT_EQ(e.WinCode(), EIO);
    }

    const double cpu = CpuWhileIdleMs(300);
    EXPECT_LT(cpu, 30) << "a hung-up line must not make the event thread spin";
    EXPECT_EQ(waker.Wakes(), wakes + 1);
    std::printf("CPU while hung up for 300 ms: %.2f ms\n", cpu);

    ExpectCode([&] { port.WriteText("x"); }, CEPortNotOpen, -1);
    port.Close();
    // Not back yet: the opening names the real problem.
    ASSERT_EQ(unlink(name.c_str()), 0);
    ExpectCode([&] { port.Open(); }, CE_OpenFailed, ENOENT);
    EXPECT_FALSE(port.Connected());

    PtyPair back;
    ASSERT_EQ(symlink(back.Path().c_str(), name.c_str()), 0);
    port.Open();
    EXPECT_EQ(port.WriteText("ok"), 2);
    EXPECT_EQ(back.Read(2), "ok");
    port.Close();
    unlink(name.c_str());
    rmdir(folder);
}

// The main thread blocked in a wait of its own must hear of the hang-up too, not sleep out
// its whole limit.
TEST(HangUp, EndsAWaitThatIsUnderWay) {
    const std::string flood(4 << 20, 'x');
    const struct {
        const char* name;
        std::function<void(TComPort&)> wait;
        int code;
    } cases[] = {
        {"waiting for bytes", [](TComPort& p) { p.WaitForReceived(2, std::chrono::milliseconds(20000)); }, CE_ClearComFailed},
        {"writing more than the device takes", [&](TComPort& p) { p.WriteText(flood); },
         CE_WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PortOnPty open;
        PtyPair& pty = open.pty;
        TComPort& port = open.port;
        std::thread unplug([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the wait begin
            pty.CloseMaster();
        });
        const auto start = std::chrono::steady_clock::now();
        ExpectCode([&] { c.wait(port); }, c.code, EIO);
        unplug.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        port.Close();
    }
}

}  // namespace
}  // namespace ortavo
