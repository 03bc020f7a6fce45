// The late-reply timelines on Linux: a real port on the scripted simulated device's
// pseudo-terminal, the test's main thread running the hand-overs as the window would
// between commands.

#include "tests/link/contract/LateReplyTimelines.h"
#include "tests/support/device/posix/TestDevice.h"

#include <gtest/gtest.h>

namespace ortavo {
namespace {

class LateReplies : public test::LateRepliesOn<test::TTestDevice> {};

TEST_P(LateReplies, EachQueryGetsItsOwnReplyOrTimesOut) {
    Play();
}

INSTANTIATE_TEST_SUITE_P(Timelines, LateReplies, testing::ValuesIn(test::LateReplyTimelines()),
                         [](const auto& info) { return test::TimelineName(info.param); });

}  // namespace
}  // namespace ortavo
