// The two device queries and the framer end to end: a real port on the simulated device's
// pseudo-terminal, with the test's main thread running the hand-overs as the window would
// between commands.

#include "ComDataPacket.h"
#include "ComPort.h"
#include "DeviceQueries.h"
#include "EComPort.h"
#include "ENoAnswer.h"
#include "HandOver.h"

#include "QueriesOnDevice.h"
#include "posix/SimOnPty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace ortavo {
namespace {

using namespace std::chrono_literals;
using test::DeviceMode;
using Clock = std::chrono::steady_clock;

// The query contract's fixture (QueriesOnDevice.h) on the simulated device's pseudo-terminal,
// for the cases beyond the contract, which also wait for the recording link to have as many
// bytes as the device sent.
class DeviceQueries : public test::QueriesOn<test::SimOnPty> {
protected:
    bool PumpHandedOver(const std::string& bytes) {
        return Pump([&] { return spy.All().size() >= bytes.size(); });
    }
};

// --- Battery ------------------------------------------------------------------------------

// The reply's value and the device's faults: the query contract's cases (QueriesOnDevice.h),
// as under Wine.
class BatteryValue : public test::BatteryValueOn<test::SimOnPty> {};

TEST_P(BatteryValue, LowByteFirst) {
    Check();
}

INSTANTIATE_TEST_SUITE_P(Replies, BatteryValue, testing::ValuesIn(test::BatteryValues()),
                         [](const auto& info) { return test::BatteryBytesName(info.param); });

class BatteryReply : public test::BatteryReplyOn<test::SimOnPty> {};

TEST_P(BatteryReply, ReadOnceOrReportedAndNeverFramed) {
    Check();
}

INSTANTIATE_TEST_SUITE_P(Modes, BatteryReply, testing::ValuesIn(test::BatteryFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

class BothQueries : public test::BothQueriesOn<test::SimOnPty> {};

TEST_F(BothQueries, BatteryThenFirmwareEachSendItsCommand) {
    Check();
}

TEST_F(DeviceQueries, BatteryPurgesWhatCameBefore) {
    device.Inject("stale");
    ASSERT_TRUE(port.WaitForReceived(5, 2000ms));
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    ExpectNothingLeftOver();
}

// --- Firmware -----------------------------------------------------------------------------

struct FirmwareCase {
    const char* name;
    DeviceMode mode;
    std::string reply;
    std::vector<std::string> lines;
};

void PrintTo(const FirmwareCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareReply : public DeviceQueries, public testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareReply, DeliveredLineByLine) {
    const FirmwareCase& c = GetParam();
    device.SetMode(c.mode);
    device.SetDelay(15ms);
    device.SetFirmwareReply(c.reply);

    SendFirmwareQuery(port, framer);
    EXPECT_EQ(framer.StopString(), "\r\n");
    ASSERT_TRUE(PumpLines(c.lines.size()));
    ASSERT_TRUE(PumpHandedOver(c.reply));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(spy.All(), c.reply);
    EXPECT_EQ(device.Received(), "\x20\x39\x0D");
    if (c.mode == DeviceMode::Split) {
        EXPECT_GT(spy.chunks.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FirmwareReply,
    testing::Values(FirmwareCase{"Whole", DeviceMode::Normal, "V1.2\r\n", {"V1.2"}},
                    FirmwareCase{"SingleBytes", DeviceMode::Split, "V1.2\r\n", {"V1.2"}},
                    FirmwareCase{"EmptyLine", DeviceMode::Normal, "\r\n", {""}},
                    FirmwareCase{"BytesKeptExactly",
                                 DeviceMode::Normal,
                                 std::string(" V\0\x7F\xFF \r\n", 8),
                                 {std::string(" V\0\x7F\xFF ", 6)}},
                    FirmwareCase{"TwoLines", DeviceMode::Split, "V1\r\nV2\r\n", {"V1", "V2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The second query sets the same StopString, which keeps what the first reply began.
TEST_F(DeviceQueries, FragmentOfFirstReplyStartsTheSecond) {
    device.SetFirmwareReply("V1.");
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(device.WaitForCommands(1, 2s));
    ASSERT_TRUE(PumpHandedOver("V1."));
    EXPECT_TRUE(lines.empty());

    device.SetFirmwareReply("2\r\n");
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(PumpLines(1));
    EXPECT_EQ(lines, std::vector<std::string>{"V1.2"});
}

TEST_F(DeviceQueries, LineBegunSurvivesCloseAndReopen) {
    device.SetFirmwareReply("V1.");
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(device.WaitForCommands(1, 2s));
    ASSERT_TRUE(PumpHandedOver("V1."));

    port.Close();
    port.Open();
    device.SetFirmwareReply("2\r\n");
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(PumpLines(1));
    EXPECT_EQ(lines, std::vector<std::string>{"V1.2"});
}

// The query purges only before its pause: what arrives during it is framed ahead of the
// reply. The injection lands well inside the 100 ms pause.
TEST_F(DeviceQueries, BytesDuringThePauseComeFirst) {
    std::thread injector([&] {
        std::this_thread::sleep_for(40ms);
        device.Inject("P:");
    });
    SendFirmwareQuery(port, framer);
    injector.join();
    ASSERT_TRUE(PumpLines(1));
    EXPECT_EQ(lines, std::vector<std::string>{"P:V1.2"});
}

TEST_F(DeviceQueries, BeforeFirstFirmwareQueryChunksArriveWhole) {
    const std::string bytes = "AB\r\nCD";
    device.Inject(bytes);
    ASSERT_TRUE(PumpHandedOver(bytes));
    EXPECT_EQ(lines, spy.chunks);
    EXPECT_EQ(spy.All(), bytes);
}

TEST_F(DeviceQueries, BatteryReplyAfterFirmwareNeverFramed) {
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(PumpLines(1));
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    device.Inject("M\r\n");
    ASSERT_TRUE(PumpLines(2));
    EXPECT_EQ(lines, (std::vector<std::string>{"V1.2", "M"}));
}

// A handler may unlink its framer while the port is handing the chunk to its links: the
// other links still get it, and later chunks go to them only.
TEST_F(DeviceQueries, HandlerUnlinkingItsFramer) {
    framer.SetStopString("\r\n");
    framer.OnPacket = [this](TComDataPacket* sender, const std::string& line) {
        lines.push_back(line);
        sender->SetComPort(nullptr);
    };
    device.Inject("A\r\n");
    ASSERT_TRUE(PumpLines(1));
    EXPECT_EQ(framer.ComPort(), nullptr);
    EXPECT_EQ(spy.All(), "A\r\n");  // in the same hand-over, past the unlinked framer

    device.Inject("B\r\n");
    ASSERT_TRUE(PumpHandedOver("A\r\nB\r\n"));
    EXPECT_EQ(spy.All(), "A\r\nB\r\n");
    EXPECT_EQ(lines, std::vector<std::string>{"A"});
}

// --- Line faults ----------------------------------------------------------------------------

// A reply that comes after the battery query has given up is dropped, not framed ahead of the
// next firmware line.
TEST_F(DeviceQueries, ALateBatteryReplyNeverReachesTheFramer) {
    SendFirmwareQuery(port, framer);  // the framer now cuts at CR LF
    ASSERT_TRUE(PumpLines(1));
    device.SetMode(DeviceMode::Silent);
    EXPECT_THROW(QueryBatteryVoltage(port), EComPort);

    HandOverInjected(std::string("\x00\x02", 2));
    device.SetMode(DeviceMode::Normal);
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(PumpLines(2));
    EXPECT_EQ(lines, (std::vector<std::string>{"V1.2", "V1.2"}));
    EXPECT_EQ(spy.All(), "V1.2\r\nV1.2\r\n");
}

// The byte still owed to a half reply never comes: the next battery query waits for it until
// its deadline, then gets its own reply, and what follows is kept.
TEST_F(DeviceQueries, ABatteryQueryAfterAHalfReplyWaitsOutTheOwedByte) {
    device.SetMode(DeviceMode::OneByte);
    EXPECT_THROW(QueryBatteryVoltage(port), EComPort);
    device.SetMode(DeviceMode::Normal);
    const auto start = Clock::now();
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    EXPECT_GE(Clock::now() - start, TReplyDebt::kGrace - 100ms);
    ExpectNothingLeftOver();
}

// A stray XOFF with software flow control: a command that cannot leave is a write failure,
// not a device that does not answer, and the next opening sends again.
TEST_F(DeviceQueries, ACommandThatCannotLeaveIsAWriteFailure) {
    port.SetFlowControlKind(TFlowControl::fcSoftware);
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = 100;
    timeouts.WriteTotalMultiplier = 0;
    port.SetTimeouts(timeouts);
    device.Inject("\x13M");  // the marker shows that the terminal has taken the XOFF
    ASSERT_TRUE(port.WaitForReceived(1, 2000ms));

    const struct {
        const char* name;
        std::function<void()> query;
    } queries[] = {
        {"battery", [&] { QueryBatteryVoltage(port); }},
        {"firmware", [&] { SendFirmwareQuery(port, framer); }},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.name);
        try {
            q.query();
            ADD_FAILURE() << "no failure";
        } catch (const EComPort& e) {
            EXPECT_EQ(e.Code(), CE_WriteFailed);
            EXPECT_EQ(e.Message(), "WriteFile function failed");
        }
    }
    EXPECT_EQ(device.Received(), "");

    port.Close();
    port.Open();
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
}

}  // namespace
}  // namespace ortavo
