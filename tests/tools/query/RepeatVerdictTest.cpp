// A battery query that the next one follows at once has its bytes behind the reply looked at
// by that next query (before its first purge and in its pause) or by Settle(): its result
// must be the one the query gives when it waits for them itself. Each timeline is played
// twice on a pseudo-terminal, once with Battery() and once with BatteryThenNext(), and both
// runs must give the expected results.

#include "config/PortSettings.h"
#include "tests/support/posix/PtyPair.h"
#include "tools/query/QueryLoop.h"
#include "tools/query/QuerySession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace ortavo::query {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// At 2400 baud, 8N1, four character times are 17 ms: the quiet window behind a reply.
constexpr TBaudRate kRate = TBaudRate::br2400;

// What the device does after a reply, counted from the reply.
struct Step {
    std::chrono::milliseconds after;
    std::string bytes;  // empty: it hangs the line up
};

struct Expected {
    TExitCode exit;
    std::string extra;
    std::string errorStart;  // empty: no error
};

struct Timeline {
    const char* name;
    std::vector<Step> afterFirst;
    std::vector<Step> afterSecond;
    // The second query begins only once the device has done everything after the first reply.
    bool secondWaitsForTheDevice;
    Expected first;
    Expected second;
};

void PrintTo(const Timeline& timeline, std::ostream* out) {
    *out << timeline.name;
}

const char kReply[] = "\x00\x02";  // 3.00 V

// Plays the device on the master side: answers each of two commands, then does its steps.
// done is set once the steps after the first reply have been done.
void PlayDevice(test::PtyPair& pty, const Timeline& timeline, std::promise<void>& done) {
    bool doneSet = false;
    for (const std::vector<Step>* steps : {&timeline.afterFirst, &timeline.afterSecond}) {
        if (pty.Read(3, 3000).size() != 3)
            break;
        pty.Write(std::string(kReply, 2));
        const auto replied = Clock::now();
        bool hungUp = false;
        for (const Step& step : *steps) {
            std::this_thread::sleep_until(replied + step.after);
            if (step.bytes.empty()) {
                pty.CloseMaster();
                hungUp = true;
                break;
            }
            pty.Write(step.bytes);
        }
        if (!doneSet) {
            done.set_value();
            doneSet = true;
        }
        if (hungUp)
            break;
    }
    if (!doneSet)
        done.set_value();
}

std::vector<TQueryResult> AskTwice(const Timeline& timeline, bool thenNext) {
    test::PtyPair pty;
    std::promise<void> deviceDone;
    std::future<void> afterFirst = deviceDone.get_future();
    std::thread device([&] { PlayDevice(pty, timeline, deviceDone); });

    std::vector<TQueryResult> results;
    {
        TQueryLoop loop;
        TPortSettings settings;
        settings.Port = pty.Path();
        settings.BaudRate = kRate;
        TQuerySession session(loop, settings);
        session.OnSettled = [&](TQueryResult result) { results.push_back(std::move(result)); };
        const auto ask = [&] {
            if (!thenNext) {
                results.push_back(session.Battery({}));
            } else if (std::optional<TQueryResult> result = session.BatteryThenNext({})) {
                results.push_back(std::move(*result));
            }
        };
        ask();
        if (timeline.secondWaitsForTheDevice) {
            afterFirst.wait();
            // Written is not yet waiting: on a loaded machine the byte can reach the input
            // queue after the next query has looked. (A query that waits itself has read it.)
            if (thenNext) {
                EXPECT_TRUE(pty.SlaveReadable());
            }
        }
        ask();
        session.Settle();
    }
    device.join();
    return results;
}

void ExpectResult(const TQueryResult& result, const Expected& expected) {
    EXPECT_EQ(result.Exit, expected.exit) << result.Error;
    EXPECT_EQ(result.Extra, expected.extra);
    if (expected.errorStart.empty()) {
        EXPECT_EQ(result.Error, "");
        EXPECT_EQ(result.Value, std::optional<std::string>("3.00"));
    } else {
        EXPECT_EQ(result.Error.rfind(expected.errorStart, 0), 0u) << result.Error;
    }
}

const std::string kMore = "The device sent more bytes than a reply to the battery query (";
const std::string kGone = "ClearCommError function failed (Error: 5)";
const std::string kPurge = "PurgeComm function failed (Error: 5)";

const Timeline kTimelines[] = {
    {"NothingBehindEitherReply", {}, {}, false, {kExitOk, "", ""}, {kExitOk, "", ""}},
    // Came after the reply was read, and waits when the next query begins.
    {"WaitingWhenTheNextQueryBegins",
     {{3ms, "\xAA"}},
     {},
     true,
     {kExitNoAnswer, "\xAA", kMore + "1 after 00 02: AA)"},
     {kExitOk, "", ""}},
    // Comes after the next query's first purge, inside the window.
    {"InTheWindowDuringTheNextPause",
     {{5ms, "\xAA"}},
     {},
     false,
     {kExitNoAnswer, "\xAA", kMore},
     {kExitOk, "", ""}},
    // Each byte within the window of the one before: one burst, read whole.
    {"ABurstThatGoesOnPastTheWindow",
     {{5ms, "\xAA"}, {15ms, "\xBB"}, {25ms, "\xCC"}},
     {},
     false,
     {kExitNoAnswer, "\xAA\xBB\xCC", kMore + "3 after 00 02: AA BB CC)"},
     {kExitOk, "", ""}},
    // After the window: the next query's pause drops it, as a stray byte.
    {"AfterTheWindow", {{32ms, "\xAA"}}, {}, false, {kExitOk, "", ""}, {kExitOk, "", ""}},
    // A burst of one byte, then a stray one in the same pause once the burst's window has
    // passed: only the burst is the reply's.
    {"ABurstThenAStrayByteInTheSamePause",
     {{5ms, "\xAA"}, {40ms, "\xBB"}},
     {},
     false,
     {kExitNoAnswer, "\xAA", kMore + "1 after 00 02: AA)"},
     {kExitOk, "", ""}},
    {"BehindTheLastReply",
     {},
     {{5ms, "\xAA"}},
     false,
     {kExitOk, "", ""},
     {kExitNoAnswer, "\xAA", kMore}},
    // The line goes away inside the window: the first query says so, the second fails at
    // its purge.
    {"HangUpInTheWindow",
     {{5ms, ""}},
     {},
     false,
     {kExitPortFailed, "", kGone},
     {kExitPortFailed, "", kPurge}},
    // After the window, during the next query's pause: the first query is good.
    {"HangUpAfterTheWindow",
     {{32ms, ""}},
     {},
     false,
     {kExitOk, "", ""},
     {kExitPortFailed, "", kPurge}},
};

class RepeatVerdict : public testing::TestWithParam<Timeline> {};

TEST_P(RepeatVerdict, IsTheVerdictOfAQueryThatWaitsItself) {
    const Timeline& timeline = GetParam();
    for (const bool thenNext : {false, true}) {
        SCOPED_TRACE(thenNext ? "looked at by the next query" : "waited for by the query");
        const std::vector<TQueryResult> results = AskTwice(timeline, thenNext);
        ASSERT_EQ(results.size(), 2u);
        {
            SCOPED_TRACE("first query");
            ExpectResult(results[0], timeline.first);
        }
        {
            SCOPED_TRACE("second query");
            ExpectResult(results[1], timeline.second);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Timelines, RepeatVerdict, testing::ValuesIn(kTimelines),
                         [](const testing::TestParamInfo<Timeline>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ortavo::query
