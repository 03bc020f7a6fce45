// The late-reply timelines on Windows: a COM port with the scripted simulated device behind
// it, the test's main thread running the hand-overs as the window would between commands.

#include "tests/link/contract/LateReplyTimelines.h"
#include "tests/support/device/win32/TestDevice.h"

#include <gtest/gtest.h>

namespace ortavo {
namespace {

class Win32LateReplies : public test::LateRepliesOn<test::TTestDevice> {};

TEST_P(Win32LateReplies, EachQueryGetsItsOwnReplyOrTimesOut) {
    Play();
}

INSTANTIATE_TEST_SUITE_P(Timelines, Win32LateReplies, testing::ValuesIn(test::LateReplyTimelines()),
                         [](const auto& info) { return test::TimelineName(info.param); });

}  // namespace
}  // namespace ortavo
