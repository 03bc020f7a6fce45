#pragma once
// Timelines of replies that come late, split or not at all, each played by a scripted
// device (ortavo-sim's --script form: one reply per command, "MS:HEX" bytes or "MS" the
// normal reply MS ms after the command, "-" none), and the reading or error that each query
// must give. The device's normal replies are 00 02 (3.00 V) and "V1.2" CR LF.
//
// Times below are after the first battery command. A battery query gives up 1 s after its
// command; the bytes still owed to it count as its own until 2 s after that (3 s). A query
// that starts while bytes are owed waits for them first, never beyond that deadline; it
// sends its command 50 ms (battery) or 100 ms (firmware) after that.
//
// The same table runs on Linux (posix/LateRepliesTest.cpp) and under Wine
// (win32/Win32LateRepliesTest.cpp), through LateRepliesOn.

#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "link/EComPort.h"
#include "link/ENoAnswer.h"
#include "base/FixedPointText.h"
#include "link/HandOver.h"

#include "tests/support/device/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ortavo::test {

using namespace std::chrono_literals;

enum class Ask { Battery, Firmware };

inline constexpr char kTimeOut[] = "time-out";

struct TimelineStep {
    Ask ask;
    // Battery: the reading as the window shows it, or kTimeOut for the time-out error. A
    // firmware step waits for the next line; all lines are compared at the end.
    std::string expected;
    // Before the query the main thread runs hand-overs this long, as the window's loop
    // does between two clicks.
    std::chrono::milliseconds idleBefore{0};
};

struct Timeline {
    const char* name;
    const char* script;
    std::vector<TimelineStep> steps;
    std::vector<std::string> lines;    // every line the framer delivered, in order
    std::optional<long long> dropped;  // owed bytes dropped; none where the timing decides
};

inline void PrintTo(const Timeline& t, std::ostream* os) {
    *os << t.name << " [" << t.script << "]";
}

inline TimelineStep Battery(std::string expected, std::chrono::milliseconds idleBefore = 0ms) {
    return {Ask::Battery, std::move(expected), idleBefore};
}

inline TimelineStep Firmware(std::chrono::milliseconds idleBefore = 0ms) {
    return {Ask::Firmware, {}, idleBefore};
}

// clang-format off
inline const std::vector<Timeline>& LateReplyTimelines() {
    static const std::vector<Timeline> timelines = {
        // Gives up at 1 s; the firmware query waits out the grace, its command goes out at
        // 3.1 s, and no byte of its line is taken for the owed ones.
        {"FirmwareRightAfterATimeOut", "-; 0",
         {Battery(kTimeOut), Firmware()}, {"V1.2"}, 0},
        // 41 42 at 1.3 s is dropped while the firmware query waits for it; its command goes
        // out at 1.4 s, its line 300 ms later.
        {"LateReplyBeforeTheFirmwareCommand", "1300:41 42; 300",
         {Battery(kTimeOut), Firmware()}, {"V1.2"}, 2},
        // 41 42 at 3.2 s, after the deadline and the firmware command (3.1 s), before the line
        // (3.3 s): owed to nobody, it reaches the framer ahead of the line, as any byte that
        // comes in the query's pause or after its command. A Windows port's waits run late
        // by up to about 80 ms under Wine, so the bytes keep 200 ms from the deadline and the
        // line 100 ms from them.
        {"LaterThanTheGraceAheadOfTheFirmwareLine", "3200:41 42; 200",
         {Battery(kTimeOut), Firmware()}, {"ABV1.2"}, 0},
        // 11 11 at 1.3 s is dropped while the second query waits for it; that query's command
        // goes out at 1.35 s and is answered at once.
        {"LateReplyThenAPromptOne", "1300:11 11; 0",
         {Battery(kTimeOut), Battery("3.00")}, {}, 2},
        // AA at once, 22 at 1.3 s: the second query waits for the one owed byte.
        {"OneByteAtOnceTheOtherLate", "0:AA, 1300:22; 0",
         {Battery(kTimeOut), Battery("3.00")}, {}, 1},
        // Each reply comes 1.5 s after its command, while the next query waits for it.
        {"EveryReplyLate", "1500; 1500; 1500",
         {Battery(kTimeOut), Battery(kTimeOut), Battery(kTimeOut)}, {}, 4},
        // 2.5 s: within the grace, while the second query waits for it.
        {"LateWithinTheGrace", "2500:11 11; 0",
         {Battery(kTimeOut), Battery("3.00")}, {}, 2},
        // 2.5 s: within the grace, handed over between the commands and dropped there.
        {"LateWithinTheGraceBetweenCommands", "2500:11 11; 0",
         {Battery(kTimeOut), Battery("3.00", 2000ms)}, {}, 2},
        // 3.5 s: owed to nobody; it reaches the framer as any stray byte does, and the next
        // battery query purges nothing of its own.
        {"LaterThanTheGraceBetweenCommands", "3500:11 11; 0",
         {Battery(kTimeOut), Battery("3.00", 3000ms)}, {"\x11\x11"}, 0},
        // About 3.01 s: the second query has waited until the deadline (3 s) and purges it
        // at the end of its pause, as any byte that comes then; a little sooner, it is
        // dropped as owed.
        {"LaterThanTheGraceDuringTheNextPause", "3010:11 11; 0",
         {Battery(kTimeOut), Battery("3.00")}, {}, std::nullopt},
        // Silent once: the second query waits out the grace (until 3 s), then its command is
        // answered at once; no query fails after the silence.
        {"SilentOnceThenPrompt", "-",
         {Battery(kTimeOut), Battery("3.00"), Battery("3.00")}, {}, 0},
    };
    return timelines;
}
// clang-format on

inline std::string TimelineName(const Timeline& t) {
    return t.name;
}

// Plays the timeline's queries on an open port whose device plays its script; lines is what
// the framer's OnPacket has delivered.
inline void RunTimeline(const Timeline& t, TComPort& port, TComDataPacket& framer,
                        THandOver& handOver, const std::vector<std::string>& lines) {
    const long long droppedBefore = port.ReplyDebt().Dropped();
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
        const TimelineStep& step = t.steps[i];
        SCOPED_TRACE("query " + std::to_string(i + 1));
        if (step.idleBefore > 0ms)
            handOver.DrainUntil([] { return false; }, step.idleBefore);
        if (step.ask == Ask::Firmware) {
            const std::size_t before = lines.size();
            SendFirmwareQuery(port, framer);
            EXPECT_TRUE(handOver.DrainUntil([&] { return lines.size() > before; }, 3s))
                << "no firmware line";
            continue;
        }
        std::string got;
        try {
            got = FixedPointText(QueryBatteryVoltage(port), 2);
        } catch (const ENoAnswer& e) {
            EXPECT_EQ(e.Code(), CE_ReadFailed);
            EXPECT_EQ(e.Message(), kBatteryNoAnswer);
            got = kTimeOut;
        }
        EXPECT_EQ(got, step.expected);
    }
    EXPECT_EQ(lines, t.lines);
    if (t.dropped) {
        EXPECT_EQ(port.ReplyDebt().Dropped() - droppedBefore, *t.dropped);
    }
}

// The fixture of the timelines on a backend: a port open on the simulated device
// (SimulatedDevice.h), which plays each timeline's script, and the lines its framer delivers.
template <SimulatedDevice Device>
class LateRepliesOn : public testing::TestWithParam<Timeline> {
protected:
    LateRepliesOn() {
        port.SetPort(device.PortName());
        framer.SetComPort(&port);
        framer.OnPacket = [this](TComDataPacket*, const std::string& line) {
            lines.push_back(line);
        };
        port.Open();
    }
    ~LateRepliesOn() override { port.Close(); }

    void Play() {
        const Timeline& t = GetParam();
        device.Script(t.script);
        RunTimeline(t, port, framer, handOver, lines);
    }

    Device device;
    THandOver handOver;  // no waker: the test drains
    TComPort port{handOver};
    std::vector<std::string> lines;
    TComDataPacket framer;
};

}  // namespace ortavo::test
