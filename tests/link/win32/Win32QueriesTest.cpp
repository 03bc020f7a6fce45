// The two device queries end to end on Windows: a COM port with the simulated device behind
// it, the test's main thread running the hand-overs as the window would between commands.
// The cases are the query contract's (QueriesOnDevice.h), as on Linux.

#include "QueriesOnDevice.h"
#include "SimOnCom.h"

#include <gtest/gtest.h>

#include <string>

namespace ortavo {
namespace {

class BatteryValue : public test::BatteryValueOn<test::SimOnCom> {};

TEST_P(BatteryValue, LowByteFirst) {
    Check();
}

INSTANTIATE_TEST_SUITE_P(Replies, BatteryValue, testing::ValuesIn(test::BatteryValues()),
                         [](const auto& info) { return test::BatteryBytesName(info.param); });

class BatteryReply : public test::BatteryReplyOn<test::SimOnCom> {};

TEST_P(BatteryReply, ReadOnceOrReportedAndNeverFramed) {
    Check();
}

INSTANTIATE_TEST_SUITE_P(Modes, BatteryReply, testing::ValuesIn(test::BatteryFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

class BothQueries : public test::BothQueriesOn<test::SimOnCom> {};

TEST_F(BothQueries, BatteryThenFirmwareEachSendItsCommand) {
    Check();
}

}  // namespace
}  // namespace ortavo
