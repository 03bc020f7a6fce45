// The late-reply timelines on Linux: a real port on the scripted simulated device's
// pseudo-terminal, the test's main thread running the hand-overs as the window would
// between commands.

#include "LateReplyTimelines.h"
#include "SimDevice.h"

#include <gtest/gtest.h>

namespace ortavo {
namespace {

using test::Timeline;

class LateReplies : public testing::TestWithParam<Timeline> {
protected:
    LateReplies() {
        device.Start();
        port.SetPort(device.SlavePath());
        framer.SetComPort(&port);
        framer.OnPacket = [this](TComDataPacket*, const std::string& line) {
            lines.push_back(line);
        };
        port.Open();
    }
    ~LateReplies() override { port.Close(); }

    sim::SimDevice device;
    THandOver handOver;  // no waker: the test drains
    TComPort port{handOver};
    std::vector<std::string> lines;
    TComDataPacket framer;
};

TEST_P(LateReplies, EachQueryGetsItsOwnReplyOrTimesOut) {
    const Timeline& t = GetParam();
    device.SetScript(sim::ParseScript(t.script));
    test::RunTimeline(t, port, framer, handOver, lines);
}

INSTANTIATE_TEST_SUITE_P(Timelines, LateReplies, testing::ValuesIn(test::LateReplyTimelines()),
                         [](const auto& info) { return test::TimelineName(info.param); });

}  // namespace
}  // namespace ortavo
