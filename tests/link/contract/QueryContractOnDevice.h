#pragma once
// The query contract over the simulated device behind a port, as each backend's test program
// instantiates it: the typed cases (QueryContract.h) and the tables of replies
// (QueriesOnDevice.h). Included once, by one test program per backend; the device is the
// backend's own TTestDevice.

#include "tests/link/contract/QueriesOnDevice.h"
#include "tests/link/contract/QueryContract.h"
#include "tests/support/device/TestDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace ortavo::test {

ORTAVO_INSTANTIATE_QUERY_CONTRACT(TTestDevice);

namespace {

class BatteryValue : public BatteryValueOn<TTestDevice> {};

TEST_P(BatteryValue, LowByteFirst) {
    Check();
}

INSTANTIATE_TEST_SUITE_P(Replies, BatteryValue, testing::ValuesIn(BatteryValues()),
                         [](const auto& info) { return BatteryBytesName(info.param); });

class BatteryReply : public BatteryReplyOn<TTestDevice> {};

TEST_P(BatteryReply, ReadOnceOrReportedAndNeverFramed) {
    Check();
}

INSTANTIATE_TEST_SUITE_P(Modes, BatteryReply, testing::ValuesIn(BatteryFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

class BothQueries : public BothQueriesOn<TTestDevice> {};

TEST_F(BothQueries, BatteryThenFirmwareEachSendItsCommand) {
    Check();
}

class FirmwareReply : public FirmwareReplyOn<TTestDevice> {};

TEST_P(FirmwareReply, DeliveredLineByLine) {
    Check();
}

INSTANTIATE_TEST_SUITE_P(Replies, FirmwareReply, testing::ValuesIn(FirmwareReplies()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ortavo::test
