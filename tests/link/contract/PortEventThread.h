#pragma once
// The event thread of an open port on any backend's line fixture: received bytes handed
// over to the main thread's links, what a command's own reads take, a failing link, the
// closing while the thread waits, and an idle thread's cost. The main thread's side is
// pumped by hand: a hand-over runs only when the test drains.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"
#include "tests/support/port/LineFixture.h"
#include "tests/link/contract/OpenPortOn.h"
#include "tests/support/port/TestLinks.h"
#include "tests/support/port/Timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ortavo::test {

template <LineFixture Line>
class PortEventThread : public OpenPortOn<Line> {
protected:
    // Lets the device send bytes and waits until they all wait in the port.
    void Receive(const std::string& bytes) {
        const int before = this->port.ReceivedCount();
        this->line.Write(bytes);
        ASSERT_TRUE(this->port.WaitForReceived(before + static_cast<int>(bytes.size()),
                                               std::chrono::milliseconds(2000)));
    }

    // Waits until a hand-over beyond the seen ones is queued, then runs it.
    void PumpAfter(int seenWakes) {
        ASSERT_TRUE(this->waker.WaitBeyond(seenWakes)) << "no hand-over came";
        EXPECT_EQ(this->handOver.Drain(), 1);
    }
};

TYPED_TEST_SUITE_P(PortEventThread);

TYPED_TEST_P(PortEventThread, ReceivedBytesReachTheLinkAsOneChunkOnTheMainThread) {
    auto& port = this->port;
    auto& link = this->link;
    port.RegisterLink(&link);
    int wakes = this->waker.Wakes();
    this->Receive("V1.2\r\n");
    this->PumpAfter(wakes);
    EXPECT_EQ(link.chunks, std::vector<std::string>{"V1.2\r\n"});
    EXPECT_EQ(link.thread, std::this_thread::get_id());
    EXPECT_EQ(port.ReceivedCount(), 0);

    wakes = this->waker.Wakes();
    this->Receive("more");
    this->PumpAfter(wakes);
    EXPECT_EQ(link.All(), "V1.2\r\nmore");
}

TYPED_TEST_P(PortEventThread, BytesACommandReadsAreItsOwnAndWhatItLeavesComesAtTheNextPump) {
    auto& port = this->port;
    auto& link = this->link;
    auto& waker = this->waker;
    port.RegisterLink(&link);
    const int wakes = waker.Wakes();
    // A command handler: it drains nothing while it runs.
    this->Receive("AB");
    char reply[2];
    ASSERT_EQ(port.ReadBytes(reply, 2), 2);
    EXPECT_EQ(std::string(reply, 2), "AB");
    this->Receive("CD");
    EXPECT_TRUE(link.chunks.empty());
    // Back in the message loop.
    this->PumpAfter(wakes);
    EXPECT_EQ(link.All(), "CD");
    EXPECT_FALSE(waker.WaitBeyond(waker.Wakes(), 200)) << "nothing is left to hand over";
}

TYPED_TEST_P(PortEventThread, WithoutALinkBytesStayAndAreHandedOverOnlyWhenMoreArrive) {
    auto& port = this->port;
    auto& link = this->link;
    auto& waker = this->waker;
    int wakes = waker.Wakes();
    this->Receive("XY");
    this->PumpAfter(wakes);
    EXPECT_EQ(port.ReceivedCount(), 2) << "no one took them";

    wakes = waker.Wakes();
    // The hand-over of the bytes costs a little beyond an idle thread's share.
    EXPECT_LT(CpuWhileIdleMs(300), 1.5 * TypeParam::kIdleCpuMs)
        << "unread bytes must not make the event thread spin";
    EXPECT_EQ(waker.Wakes(), wakes) << "the same bytes were handed over again";

    this->Receive("Z");
    this->PumpAfter(wakes);
    port.RegisterLink(&link);
    wakes = waker.Wakes();
    this->Receive("W");
    this->PumpAfter(wakes);
    EXPECT_EQ(link.chunks, std::vector<std::string>{"XYZW"});
}

TYPED_TEST_P(PortEventThread, BytesLeftAfterACommandsPartialReadStillReachTheLink) {
    auto& port = this->port;
    auto& link = this->link;
    const int wakes = this->waker.Wakes();
    this->Receive("123");
    this->PumpAfter(wakes);  // no link yet: the three bytes stay
    port.RegisterLink(&link);
    const int seen = this->waker.Wakes();
    char first;
    ASSERT_EQ(port.ReadBytes(&first, 1), 1);  // a command takes one byte and leaves two
    this->PumpAfter(seen);
    EXPECT_EQ(link.All(), "23");
}

// A command and its reply in one call: the reply is read once all of it has come, even in
// pieces, and never reaches the link; what comes behind it comes with the answer or reaches
// the link, once and in order, and after a reply that did not come whole in time, what came
// of it is read and input is the event thread's again.
TYPED_TEST_P(PortEventThread, AskReadsTheWholeReplyOrWhatCameAndGivesInputBack) {
    using namespace std::chrono_literals;
    auto& port = this->port;
    auto& link = this->link;
    auto& line = this->line;
    port.RegisterLink(&link);
    const struct {
        const char* name;
        std::vector<std::string> pieces;  // the device's, 50 ms apart, once the command came
        std::chrono::milliseconds limit;
        std::string reply;   // what Ask reads
        std::string behind;  // what came behind a whole reply: with the answer, or to the link
    } cases[] = {
        {"the reply in pieces", {"A", "B"}, 5000ms, "AB", ""},
        {"the reply with more behind it", {"ABmore"}, 5000ms, "AB", "more"},
        {"half the reply", {"A"}, 300ms, "A", ""},
        {"no reply", {}, 50ms, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.chunks.clear();
        std::thread device([&] {
            EXPECT_EQ(line.Read(3), " 8\r");
            for (std::size_t i = 0; i < c.pieces.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(50ms);  // let the wait see the piece before
                line.Write(c.pieces[i]);
            }
        });
        char reply[2] = {0, 0};
        const TAnswer answer = port.Ask(" 8\r", reply, 2, c.limit);
        device.join();
        EXPECT_EQ(answer.Sent, 3);
        ASSERT_EQ(answer.Got, static_cast<int>(c.reply.size()));
        EXPECT_EQ(std::string(reply, c.reply.size()), c.reply);
        EXPECT_EQ(answer.Behind, static_cast<int>(c.behind.size()));
        ASSERT_EQ(c.behind.substr(0, answer.Trailing.size()), answer.Trailing);
        // A hand-over may have been queued for bytes Ask has read already: it finds none.
        line.Write("late");
        const std::string expected = c.behind.substr(answer.Trailing.size()) + "late";
        EXPECT_TRUE(this->handOver.DrainUntil([&] { return link.All() == expected; }, 2000ms))
            << "the link got \"" << link.All() << "\"";
    }

    char reply[2];
    ExpectCode(
        [&] {
            port.Close();
            port.Ask(" 8\r", reply, 2, 10ms);
        },
        CEPortNotOpen, -1);
}

TYPED_TEST_P(PortEventThread, ClosingWhileAHandOverWaitsDeliversItFirst) {
    auto& port = this->port;
    auto& link = this->link;
    port.RegisterLink(&link);
    const int wakes = this->waker.Wakes();
    this->Receive("late");
    ASSERT_TRUE(this->waker.WaitBeyond(wakes));
    port.Close();
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(link.All(), "late");
}

TYPED_TEST_P(PortEventThread, BytesStillWaitingWhenTheEventThreadEndsAreDiscarded) {
    this->Receive("old");
    this->port.Close();
    EXPECT_EQ(this->line.SlaveWaiting(), 0);
}

TYPED_TEST_P(PortEventThread, AnOpeningStartsWithEmptyBuffers) {
    auto& port = this->port;
    port.SetEvents(0);  // no event thread, so nothing discards at the close
    port.Close();
    this->line.Write("stale");
    port.Open();
    EXPECT_EQ(port.ReceivedCount(), 0);
}

TYPED_TEST_P(PortEventThread, AFailingLinkEndsTheEventThreadUntilTheNextOpening) {
    auto& port = this->port;
    auto& link = this->link;
    auto& waker = this->waker;
    port.RegisterLink(&link);
    link.throwOnRx = true;
    // Told once, on the main thread, inside the hand-over that failed.
    std::vector<std::string> told;
    const std::thread::id mainThread = std::this_thread::get_id();
    port.OnEventThreadFailure = [&](const std::exception_ptr& failure) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        try {
            std::rethrow_exception(failure);
        } catch (const std::runtime_error& e) {
            told.emplace_back(e.what());
        }
    };
    int wakes = waker.Wakes();
    this->Receive("a");
    this->PumpAfter(wakes);
    const std::exception_ptr failure = port.EventThreadFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
    EXPECT_EQ(told, std::vector<std::string>{"consumer failed"});

    wakes = waker.Wakes();
    this->line.Write("b");  // the ending thread may discard it, but it must not hand it over
    EXPECT_FALSE(waker.WaitBeyond(wakes, 300)) << "the event thread has ended";
    EXPECT_EQ(link.All(), "a");
    EXPECT_EQ(told.size(), 1u);

    port.Close();
    link.throwOnRx = false;
    port.Open();
    EXPECT_EQ(port.EventThreadFailure(), nullptr);
    wakes = waker.Wakes();
    this->Receive("c");
    this->PumpAfter(wakes);
    EXPECT_EQ(link.All(), "ac");
}

// The event thread waits for the hand-over that runs the link, so a close in there could
// never finish: it is refused at once, and the port goes on as before.
TYPED_TEST_P(PortEventThread, ClosingOrRenamingFromInsideTheLinkIsRefusedInsteadOfHanging) {
    auto& port = this->port;
    auto& link = this->link;
    struct ClosingLink : TComLink {
        TComPort* port = nullptr;
        std::string other;
        std::vector<std::string> refused;
        void RxBuf(const char*, std::size_t) override {
            const std::function<void()> attempts[] = {
                [&] { port->Close(); },
                [&] { port->SetConnected(false); },
                [&] { port->SetPort(other); },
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
    TypeParam other;
    closing.port = &port;
    closing.other = other.PortName();
    port.RegisterLink(&closing);
    port.RegisterLink(&link);
    const int wakes = this->waker.Wakes();
    this->Receive("x");
    this->PumpAfter(wakes);
    ASSERT_EQ(closing.refused.size(), 3u);
    EXPECT_NE(closing.refused[0].find("Close"), std::string::npos) << closing.refused[0];
    EXPECT_NE(closing.refused[2].find("SetPort"), std::string::npos) << closing.refused[2];
    EXPECT_EQ(port.Port(), this->line.PortName());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.EventThreadFailure(), nullptr);
    EXPECT_EQ(link.All(), "x") << "the next link still got the chunk";

    port.Close();  // outside the hand-over it works
    EXPECT_FALSE(port.Connected());
    port.UnRegisterLink(&closing);
}

// A thread that spun would take the whole time.
TYPED_TEST_P(PortEventThread, AnIdleEventThreadUsesNoCpu) {
    this->port.RegisterLink(&this->link);
    EXPECT_LT(CpuWhileIdleMs(300), TypeParam::kIdleCpuMs);
    EXPECT_EQ(this->waker.Wakes(), 0);
}

TYPED_TEST_P(PortEventThread, ClosingEndsTheWaitingThreadAtOnceAndTheNextOpeningWatchesAgain) {
    auto& port = this->port;
    auto& link = this->link;
    port.RegisterLink(&link);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto start = Clock::now();
        RequireEndsWithin(5000, "closing", [&] { port.Close(); });
        EXPECT_LT(MsSince(start), 1000);
        port.Open();
    }
    const int wakes = this->waker.Wakes();
    this->Receive("x");
    this->PumpAfter(wakes);
    EXPECT_EQ(link.All(), "x");
}

REGISTER_TYPED_TEST_SUITE_P(PortEventThread, ReceivedBytesReachTheLinkAsOneChunkOnTheMainThread,
                            BytesACommandReadsAreItsOwnAndWhatItLeavesComesAtTheNextPump,
                            WithoutALinkBytesStayAndAreHandedOverOnlyWhenMoreArrive,
                            BytesLeftAfterACommandsPartialReadStillReachTheLink,
                            AskReadsTheWholeReplyOrWhatCameAndGivesInputBack,
                            ClosingWhileAHandOverWaitsDeliversItFirst,
                            BytesStillWaitingWhenTheEventThreadEndsAreDiscarded,
                            AnOpeningStartsWithEmptyBuffers,
                            AFailingLinkEndsTheEventThreadUntilTheNextOpening,
                            ClosingOrRenamingFromInsideTheLinkIsRefusedInsteadOfHanging,
                            AnIdleEventThreadUsesNoCpu,
                            ClosingEndsTheWaitingThreadAtOnceAndTheNextOpeningWatchesAgain);

}  // namespace ortavo::test
