// The late-reply timelines on Windows: a COM port with the scripted simulated device behind
// it, the test's main thread running the hand-overs as the window would between commands.

#include "LateReplyTimelines.h"
#include "WinePorts.h"

#include <gtest/gtest.h>
#include <string_view>

namespace ortavo {
namespace {

using test::ComOnDevice;
using test::Timeline;

class Win32LateReplies : public testing::TestWithParam<Timeline> {
protected:
    Win32LateReplies() {
        port.SetPort(device.Port());
        framer.SetComPort(&port);
        framer.OnPacket = [this](TComDataPacket*, const std::string& line) {
            lines.push_back(line);
        };
        port.Open();
    }

    ComOnDevice device;
    THandOver handOver;  // no waker: the test drains
    TComPort port{handOver};
    TComDataPacket framer;
    std::vector<std::string> lines;
};

TEST_P(Win32LateReplies, EachQueryGetsItsOwnReplyOrTimesOut) {
    const Timeline& t = GetParam();
    // Its bytes come 80 ms after the owed bytes' deadline, within the firmware query's pause:
    // under Wine the port's waits run late by about that much now and then, and the bytes then
    // count as owed. The Linux suite keeps the case.
    if (std::string_view(t.name) == "LaterThanTheGraceDuringTheFirmwarePause")
        GTEST_SKIP() << "80 ms past the deadline is within Wine's scheduling noise";
    device.Script(t.script);
    test::RunTimeline(t, port, framer, handOver, lines);
}

INSTANTIATE_TEST_SUITE_P(Timelines, Win32LateReplies, testing::ValuesIn(test::LateReplyTimelines()),
                         [](const auto& info) { return test::TimelineName(info.param); });

}  // namespace
}  // namespace ortavo
