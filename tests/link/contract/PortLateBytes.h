#pragma once
// Bytes that come after a command has given up on them, on any backend's line fixture: the
// ones still owed within the grace period are dropped, everything else reaches the link.

#include "link/ComPort.h"
#include "link/HandOver.h"
#include "link/ReplyDebt.h"

#include "tests/support/port/LineFixture.h"
#include "tests/link/contract/OpenPortOn.h"
#include "tests/support/port/TestLinks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ortavo::test {

template <LineFixture Line>
class PortLateBytes : public OpenPortOn<Line> {
protected:
    void SetUp() override {
        this->port.RegisterLink(&this->link);
        OpenPortOn<Line>::SetUp();
    }
    void TearDown() override {
        OpenPortOn<Line>::TearDown();
        this->port.UnRegisterLink(&this->link);
    }

    // The device sends bytes; the test runs the hand-over that they bring.
    void Arrive(const std::string& bytes) {
        const int wakes = this->waker.Wakes();
        this->line.Write(bytes);
        ASSERT_TRUE(this->waker.WaitBeyond(wakes)) << "no hand-over came";
        this->handOver.Drain();
    }
};

TYPED_TEST_SUITE_P(PortLateBytes);

// A late reply would otherwise begin the next line the framer delivers.
TYPED_TEST_P(PortLateBytes, OwedBytesThatArriveInTimeAreDropped) {
    auto& port = this->port;
    auto& link = this->link;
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
            this->Arrive(bytes);
        EXPECT_EQ(link.All(), c.linked);
        for (const std::string& chunk : link.chunks)
            EXPECT_FALSE(chunk.empty()) << "an empty chunk was handed to the link";
        EXPECT_EQ(port.ReplyDebt().Dropped() - droppedBefore, c.dropped);
        this->Arrive("N");  // nothing is owed any more
        EXPECT_EQ(link.All(), c.linked + "N");
    }
}

TYPED_TEST_P(PortLateBytes, ALaterGiveUpReplacesWhatIsOwed) {
    this->port.ReplyDebt().Open(2, TReplyDebt::Clock::now());
    this->port.ReplyDebt().Open(1, TReplyDebt::Clock::now());
    this->Arrive("abM");
    EXPECT_EQ(this->link.All(), "bM");
}

TYPED_TEST_P(PortLateBytes, AnEndedDebtDropsNothing) {
    this->port.ReplyDebt().Open(2, TReplyDebt::Clock::now());
    this->port.ReplyDebt().End();
    this->Arrive("abM");
    EXPECT_EQ(this->link.All(), "abM");
}

REGISTER_TYPED_TEST_SUITE_P(PortLateBytes, OwedBytesThatArriveInTimeAreDropped,
                            ALaterGiveUpReplacesWhatIsOwed, AnEndedDebtDropsNothing);

}  // namespace ortavo::test
