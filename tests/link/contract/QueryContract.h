#pragma once
// The query cases beyond the battery reply's (QueriesOnDevice.h), on any backend's simulated
// device: the firmware line cut and delivered, what a query purges and what it leaves to the
// framer, a framer unlinked by its own handler, the rest of a reply that came late, and a
// command that cannot leave. A backend's test program instantiates them once:
//   ORTAVO_INSTANTIATE_QUERY_CONTRACT(TTestDevice);
// and names the firmware table's fixture (typed suites cannot take values):
//   class FirmwareReply : public test::FirmwareReplyOn<test::TTestDevice> {};
//   TEST_P(FirmwareReply, DeliveredLineByLine) { Check(); }

#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "link/EComPort.h"
#include "link/ENoAnswer.h"

#include "tests/link/contract/QueriesOnDevice.h"
#include "tests/support/device/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace ortavo::test {

// --- The firmware line ----------------------------------------------------------------------

struct FirmwareCase {
    const char* name;
    sim::SimMode mode;
    std::string reply;
    std::vector<std::string> lines;
};

inline void PrintTo(const FirmwareCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::vector<FirmwareCase> FirmwareReplies() {
    return {{"Whole", sim::SimMode::Normal, "V1.2\r\n", {"V1.2"}},
            {"SingleBytes", sim::SimMode::Split, "V1.2\r\n", {"V1.2"}},
            {"EmptyLine", sim::SimMode::Normal, "\r\n", {""}},
            {"BytesKeptExactly",
             sim::SimMode::Normal,
             std::string(" V\0\x7F\xFF \r\n", 8),
             {std::string(" V\0\x7F\xFF ", 6)}},
            {"TwoLines", sim::SimMode::Split, "V1\r\nV2\r\n", {"V1", "V2"}}};
}

template <SimulatedDevice Device>
class FirmwareReplyOn : public QueriesOn<Device>, public testing::WithParamInterface<FirmwareCase> {
protected:
    void Check() {
        using namespace std::chrono_literals;
        const FirmwareCase& c = this->GetParam();
        this->device.SetMode(c.mode);
        this->device.SetDelay(15ms);
        this->device.SetFirmwareReply(c.reply);

        SendFirmwareQuery(this->port, this->framer);
        EXPECT_EQ(this->framer.StopString(), "\r\n");
        ASSERT_TRUE(this->PumpLines(c.lines.size()));
        ASSERT_TRUE(this->PumpHandedOver(c.reply));
        EXPECT_EQ(this->lines, c.lines);
        EXPECT_EQ(this->spy.All(), c.reply);
        EXPECT_EQ(this->device.Received(), "\x20\x39\x0D");
        if (c.mode == sim::SimMode::Split) {
            EXPECT_GT(this->spy.chunks.size(), 1u);
        }
    }
};

// --- The other cases ------------------------------------------------------------------------

template <SimulatedDevice Device>
class DeviceQueries : public QueriesOn<Device> {};

TYPED_TEST_SUITE_P(DeviceQueries);

TYPED_TEST_P(DeviceQueries, BatteryPurgesWhatCameBefore) {
    this->device.Inject("stale");
    ASSERT_TRUE(this->port.WaitForReceived(5, std::chrono::milliseconds(2000)));
    EXPECT_EQ(QueryBatteryVoltage(this->port), 3.0);
    this->ExpectNothingLeftOver();
}

// The second query sets the same StopString, which keeps what the first reply began.
TYPED_TEST_P(DeviceQueries, FragmentOfFirstReplyStartsTheSecond) {
    auto& device = this->device;
    device.SetFirmwareReply("V1.");
    SendFirmwareQuery(this->port, this->framer);
    ASSERT_TRUE(device.WaitForCommands(1, std::chrono::seconds(2)));
    ASSERT_TRUE(this->PumpHandedOver("V1."));
    EXPECT_TRUE(this->lines.empty());

    device.SetFirmwareReply("2\r\n");
    SendFirmwareQuery(this->port, this->framer);
    ASSERT_TRUE(this->PumpLines(1));
    EXPECT_EQ(this->lines, std::vector<std::string>{"V1.2"});
}

TYPED_TEST_P(DeviceQueries, LineBegunSurvivesCloseAndReopen) {
    auto& device = this->device;
    auto& port = this->port;
    device.SetFirmwareReply("V1.");
    SendFirmwareQuery(port, this->framer);
    ASSERT_TRUE(device.WaitForCommands(1, std::chrono::seconds(2)));
    ASSERT_TRUE(this->PumpHandedOver("V1."));

    port.Close();
    port.Open();
    device.SetFirmwareReply("2\r\n");
    SendFirmwareQuery(port, this->framer);
    ASSERT_TRUE(this->PumpLines(1));
    EXPECT_EQ(this->lines, std::vector<std::string>{"V1.2"});
}

// The query purges only before its pause: what arrives during it is framed ahead of the
// reply. The injection lands well inside the 100 ms pause.
TYPED_TEST_P(DeviceQueries, BytesDuringThePauseComeFirst) {
    std::thread injector([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        this->device.Inject("P:");
    });
    SendFirmwareQuery(this->port, this->framer);
    injector.join();
    ASSERT_TRUE(this->PumpLines(1));
    EXPECT_EQ(this->lines, std::vector<std::string>{"P:V1.2"});
}

TYPED_TEST_P(DeviceQueries, BeforeFirstFirmwareQueryChunksArriveWhole) {
    const std::string bytes = "AB\r\nCD";
    this->device.Inject(bytes);
    ASSERT_TRUE(this->PumpHandedOver(bytes));
    EXPECT_EQ(this->lines, this->spy.chunks);
    EXPECT_EQ(this->spy.All(), bytes);
}

TYPED_TEST_P(DeviceQueries, BatteryReplyAfterFirmwareNeverFramed) {
    SendFirmwareQuery(this->port, this->framer);
    ASSERT_TRUE(this->PumpLines(1));
    EXPECT_EQ(QueryBatteryVoltage(this->port), 3.0);
    this->device.Inject("M\r\n");
    ASSERT_TRUE(this->PumpLines(2));
    EXPECT_EQ(this->lines, (std::vector<std::string>{"V1.2", "M"}));
}

// A handler may unlink its framer while the port is handing the chunk to its links: the
// other links still get it, and later chunks go to them only.
TYPED_TEST_P(DeviceQueries, HandlerUnlinkingItsFramer) {
    auto& framer = this->framer;
    auto& lines = this->lines;
    auto& spy = this->spy;
    framer.SetStopString("\r\n");
    framer.OnPacket = [&lines](TComDataPacket* sender, const std::string& line) {
        lines.push_back(line);
        sender->SetComPort(nullptr);
    };
    this->device.Inject("A\r\n");
    ASSERT_TRUE(this->PumpLines(1));
    EXPECT_EQ(framer.ComPort(), nullptr);
    EXPECT_EQ(spy.All(), "A\r\n");  // in the same hand-over, past the unlinked framer

    this->device.Inject("B\r\n");
    ASSERT_TRUE(this->PumpHandedOver("A\r\nB\r\n"));
    EXPECT_EQ(spy.All(), "A\r\nB\r\n");
    EXPECT_EQ(lines, std::vector<std::string>{"A"});
}

// A reply that comes after the battery query has given up is dropped, not framed ahead of the
// next firmware line.
TYPED_TEST_P(DeviceQueries, ALateBatteryReplyNeverReachesTheFramer) {
    auto& device = this->device;
    auto& port = this->port;
    SendFirmwareQuery(port, this->framer);  // the framer now cuts at CR LF
    ASSERT_TRUE(this->PumpLines(1));
    device.SetMode(sim::SimMode::Silent);
    EXPECT_THROW(QueryBatteryVoltage(port), EComPort);

    this->HandOverInjected(std::string("\x00\x02", 2));
    device.SetMode(sim::SimMode::Normal);
    SendFirmwareQuery(port, this->framer);
    ASSERT_TRUE(this->PumpLines(2));
    EXPECT_EQ(this->lines, (std::vector<std::string>{"V1.2", "V1.2"}));
    EXPECT_EQ(this->spy.All(), "V1.2\r\nV1.2\r\n");
}

// The byte still owed to a half reply never comes: the next battery query waits for it until
// its deadline, then gets its own reply, and what follows is kept.
TYPED_TEST_P(DeviceQueries, ABatteryQueryAfterAHalfReplyWaitsOutTheOwedByte) {
    this->device.SetMode(sim::SimMode::OneByte);
    EXPECT_THROW(QueryBatteryVoltage(this->port), EComPort);
    this->device.SetMode(sim::SimMode::Normal);
    const auto start = Clock::now();
    EXPECT_EQ(QueryBatteryVoltage(this->port), 3.0);
    EXPECT_GE(Clock::now() - start, TReplyDebt::kGrace - std::chrono::milliseconds(100));
    this->ExpectNothingLeftOver();
}

// A stray XOFF with software flow control: a command that cannot leave is a write failure,
// not a device that does not answer, and the next opening sends again.
TYPED_TEST_P(DeviceQueries, ACommandThatCannotLeaveIsAWriteFailure) {
    auto& port = this->port;
    port.SetFlowControlKind(TFlowControl::fcSoftware);
    TComTimeouts timeouts = port.Timeouts();
    timeouts.WriteTotalConstant = 100;
    timeouts.WriteTotalMultiplier = 0;
    port.SetTimeouts(timeouts);
    this->device.Inject("\x13M");  // the marker shows that the terminal has taken the XOFF
    ASSERT_TRUE(port.WaitForReceived(1, std::chrono::milliseconds(2000)));

    const struct {
        const char* name;
        std::function<void()> query;
    } queries[] = {
        {"battery", [&] { QueryBatteryVoltage(port); }},
        {"firmware", [&] { SendFirmwareQuery(port, this->framer); }},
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
    EXPECT_EQ(this->device.Received(), "");

    port.Close();
    port.Open();
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
}

REGISTER_TYPED_TEST_SUITE_P(DeviceQueries, BatteryPurgesWhatCameBefore,
                            FragmentOfFirstReplyStartsTheSecond, LineBegunSurvivesCloseAndReopen,
                            BytesDuringThePauseComeFirst,
                            BeforeFirstFirmwareQueryChunksArriveWhole,
                            BatteryReplyAfterFirmwareNeverFramed, HandlerUnlinkingItsFramer,
                            ALateBatteryReplyNeverReachesTheFramer,
                            ABatteryQueryAfterAHalfReplyWaitsOutTheOwedByte,
                            ACommandThatCannotLeaveIsAWriteFailure);

}  // namespace ortavo::test

// The suite's name is its instantiation's too, so that CTest names a case by its suite and
// the device's type: DeviceQueries.BatteryPurgesWhatCameBefore<ortavo::test::TTestDevice>.
#define ORTAVO_INSTANTIATE_QUERY_CONTRACT(Device) \
    INSTANTIATE_TYPED_TEST_SUITE_P(DeviceQueries, DeviceQueries, Device)
