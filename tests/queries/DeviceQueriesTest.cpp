// The two device queries and the framer end to end: a real port on the simulated device's
// pseudo-terminal, with the test's main thread running the hand-overs as the window would
// between commands.

#include "ComDataPacket.h"
#include "ComLink.h"
#include "ComPort.h"
#include "DeviceQueries.h"
#include "EComPort.h"
#include "ENoAnswer.h"
#include "HandOver.h"
#include "SimDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace ortavo {
namespace {

using namespace std::chrono_literals;
using sim::SimMode;
using Clock = std::chrono::steady_clock;

constexpr auto kPumpBound = 5s;

// A second link on the port that records every chunk handed over, to see what reached the
// framer's side of the port and in which pieces.
class ChunkSpy : public TComLink {
public:
    void RxBuf(const char* data, std::size_t size) override { chunks.emplace_back(data, size); }
    std::string All() const {
        std::string all;
        for (const auto& c : chunks)
            all += c;
        return all;
    }
    std::vector<std::string> chunks;
};

class DeviceQueries : public testing::Test {
protected:
    DeviceQueries() {
        device.Start();
        port.SetPort(device.SlavePath());
        framer.SetComPort(&port);
        port.RegisterLink(&spy);
        framer.OnPacket = [this](TComDataPacket* sender, const std::string& line) {
            EXPECT_EQ(sender, &framer);
            lines.push_back(line);
        };
        port.Open();
    }
    ~DeviceQueries() override { port.Close(); }

    // Runs hand-overs until done() holds, at most kPumpBound; says whether it holds.
    bool Pump(const std::function<bool()>& done) { return handOver.DrainUntil(done, kPumpBound); }
    bool PumpLines(std::size_t count) {
        return Pump([&] { return lines.size() >= count; });
    }
    bool PumpHandedOver(const std::string& bytes) {
        return Pump([&] { return spy.All().size() >= bytes.size(); });
    }

    // The device sends bytes; runs hand-overs until the port has taken them all.
    void HandOverInjected(const std::string& bytes) {
        device.Inject(bytes);
        ASSERT_TRUE(port.WaitForReceived(static_cast<int>(bytes.size()), 2000));
        ASSERT_TRUE(Pump([&] { return port.ReceivedCount() == 0; })) << "not handed over";
    }

    // Nothing but a marker sent afterwards may reach the links: no reply byte is left over.
    void ExpectNothingLeftOver() {
        EXPECT_EQ(port.ReceivedCount(), 0);
        framer.SetStopString("\r\n");
        device.Inject("M\r\n");
        ASSERT_TRUE(PumpLines(1));
        EXPECT_EQ(spy.All(), "M\r\n");
        EXPECT_EQ(lines, std::vector<std::string>{"M"});
    }

    sim::SimDevice device;
    THandOver handOver;  // no waker: the test drains
    ChunkSpy spy;        // outlives the port, which tells it when it goes
    TComPort port{handOver};
    std::vector<std::string> lines;
    TComDataPacket framer;
};

// --- Battery ------------------------------------------------------------------------------

struct BatteryBytes {
    std::uint8_t b0, b1;
    double volts;
};

std::string BytesName(const BatteryBytes& c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string name = "Bytes";
    for (const int b : {c.b0, c.b1}) {
        name += '_';
        name += digits[b >> 4];
        name += digits[b & 15];
    }
    return name;
}

void PrintTo(const BatteryBytes& c, std::ostream* os) {
    *os << std::hex << int{c.b0} << '-' << int{c.b1};
}

class BatteryValue : public DeviceQueries, public testing::WithParamInterface<BatteryBytes> {};

TEST_P(BatteryValue, LowByteFirst) {
    const BatteryBytes c = GetParam();
    EXPECT_EQ(BatteryVolts(c.b0, c.b1), c.volts);

    device.SetBatteryRaw(static_cast<std::uint16_t>(c.b0 + 256 * c.b1));
    EXPECT_EQ(QueryBatteryVoltage(port), c.volts);
    EXPECT_EQ(device.Received(), "\x20\x38\x0D");
    ExpectNothingLeftOver();
    // The reply bytes themselves, as the command-line tool reports them.
    EXPECT_EQ(AskBattery(port).Bytes,
              std::string({static_cast<char>(c.b0), static_cast<char>(c.b1)}));
}

INSTANTIATE_TEST_SUITE_P(Replies, BatteryValue,
                         testing::Values(BatteryBytes{0x00, 0x00, 0.0},
                                         BatteryBytes{0x00, 0x02, 3.0},
                                         BatteryBytes{0xFF, 0x03, 5.994140625},
                                         BatteryBytes{0xFF, 0xFF, 383.994140625},
                                         BatteryBytes{0x02, 0x00, 0.01171875}),
                         [](const auto& info) { return BytesName(info.param); });

struct BatteryFault {
    const char* name;
    SimMode mode;
    bool answered;  // else the query raises after its time-out
    int owed;       // reply bytes still missing at the time-out
};

void PrintTo(const BatteryFault& c, std::ostream* os) {
    *os << c.name;
}

class BatteryReply : public DeviceQueries, public testing::WithParamInterface<BatteryFault> {};

TEST_P(BatteryReply, ReadOnceOrReportedAndNeverFramed) {
    const BatteryFault c = GetParam();
    device.SetMode(c.mode);
    device.SetDelay(60ms);

    const auto start = Clock::now();
    if (c.answered) {
        EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    } else {
        try {
            QueryBatteryVoltage(port);
            ADD_FAILURE() << "no error without a whole reply";
        } catch (const ENoAnswer& e) {
            EXPECT_EQ(e.Code(), CE_ReadFailed);
            EXPECT_EQ(e.Message(), "The device did not answer the battery query");
            EXPECT_EQ(e.WinCode(), -1);
        }
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, 1000ms);  // the whole time-out after the command
        EXPECT_LT(waited, 3000ms);
    }
    ASSERT_TRUE(device.WaitForCommands(1, 2s));
    // The rest of the reply, should it come late, is dropped; the bytes behind it are not.
    if (c.owed > 0)
        HandOverInjected(std::string(static_cast<std::size_t>(c.owed), '\xAA'));
    ExpectNothingLeftOver();
}

INSTANTIATE_TEST_SUITE_P(Modes, BatteryReply,
                         testing::Values(BatteryFault{"Whole", SimMode::Normal, true, 0},
                                         BatteryFault{"BytesApart", SimMode::Split, true, 0},
                                         BatteryFault{"ExtraBytes", SimMode::Extra, true, 0},
                                         BatteryFault{"Silent", SimMode::Silent, false, 2},
                                         BatteryFault{"OneByte", SimMode::OneByte, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceQueries, BatteryPurgesWhatCameBefore) {
    device.Inject("stale");
    ASSERT_TRUE(port.WaitForReceived(5, 2000));
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    ExpectNothingLeftOver();
}

// --- Firmware -----------------------------------------------------------------------------

struct FirmwareCase {
    const char* name;
    SimMode mode;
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
    if (c.mode == SimMode::Split) {
        EXPECT_GT(spy.chunks.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FirmwareReply,
    testing::Values(FirmwareCase{"Whole", SimMode::Normal, "V1.2\r\n", {"V1.2"}},
                    FirmwareCase{"SingleBytes", SimMode::Split, "V1.2\r\n", {"V1.2"}},
                    FirmwareCase{"EmptyLine", SimMode::Normal, "\r\n", {""}},
                    FirmwareCase{"BytesKeptExactly",
                                 SimMode::Normal,
                                 std::string(" V\0\x7F\xFF \r\n", 8),
                                 {std::string(" V\0\x7F\xFF ", 6)}},
                    FirmwareCase{"TwoLines", SimMode::Split, "V1\r\nV2\r\n", {"V1", "V2"}}),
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
    device.SetMode(SimMode::Silent);
    EXPECT_THROW(QueryBatteryVoltage(port), EComPort);

    HandOverInjected(std::string("\x00\x02", 2));
    device.SetMode(SimMode::Normal);
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(PumpLines(2));
    EXPECT_EQ(lines, (std::vector<std::string>{"V1.2", "V1.2"}));
    EXPECT_EQ(spy.All(), "V1.2\r\nV1.2\r\n");
}

// The byte still owed to a half reply never comes: the next battery query waits for it until
// its deadline, then gets its own reply, and what follows is kept.
TEST_F(DeviceQueries, ABatteryQueryAfterAHalfReplyWaitsOutTheOwedByte) {
    device.SetMode(SimMode::OneByte);
    EXPECT_THROW(QueryBatteryVoltage(port), EComPort);
    device.SetMode(SimMode::Normal);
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
    ASSERT_TRUE(port.WaitForReceived(1, 2000));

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
