// The late-reply timelines on Linux: a real port on the scripted simulated device's
// pseudo-terminal, the test's main thread running the hand-overs as the window would
// between commands.

#include "LateReplyTimelines.h"
#include "SimDevice.h"

#include <gtest/gtest.h>

namespace ortavo {
namespace {

struct ScriptedSimDevice {
    ScriptedSimDevice() { device.Start(); }
    std::string Name() const { return device.SlavePath(); }
    void Script(const std::string& script) { device.SetScript(sim::ParseScript(script)); }

    sim::SimDevice device;
};

class LateReplies : public test::LateRepliesOn<ScriptedSimDevice> {};

TEST_P(LateReplies, EachQueryGetsItsOwnReplyOrTimesOut) {
    Play();
}

INSTANTIATE_TEST_SUITE_P(Timelines, LateReplies, testing::ValuesIn(test::LateReplyTimelines()),
                         [](const auto& info) { return test::TimelineName(info.param); });

}  // namespace
}  // namespace ortavo
