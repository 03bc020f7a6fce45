// What a firmware query keeps of the bytes that came without a CR LF, against the simulator on
// a pseudo-terminal: a few bytes are named in the line as they always were; a device that
// floods the line costs a bounded result, and the line tells how many bytes it leaves out.

#include "config/PortSettings.h"
#include "tools/query/QueryLoop.h"
#include "tools/query/QueryReport.h"
#include "tools/query/QuerySession.h"
#include "tools/sim/SimDevice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace ortavo::query {
namespace {

const std::string kNoLine = "The device did not answer the firmware query (";

TQueryResult AskFirmware(const sim::SimOptions& options) {
    sim::SimDevice device(options);
    device.Start();
    TQueryLoop loop;
    TPortSettings settings;
    settings.Port = device.SlavePath();
    TQuerySession session(loop, settings);
    return session.Firmware();
}

sim::SimOptions Garbage(std::string bytes) {
    sim::SimOptions options;
    options.mode = sim::SimMode::Garbage;
    options.garbage = std::move(bytes);
    return options;
}

struct SmallReply {
    const char* name;
    sim::SimOptions device;
    std::optional<std::string> value;
    std::string raw;
    std::size_t beyond;
    std::string error;
};

void PrintTo(const SmallReply& reply, std::ostream* out) {
    *out << reply.name;
}

const std::string kKept(kRawKept, 'A');

const SmallReply kSmallReplies[] = {
    {"AWholeReply", {}, "V1.2", "V1.2\r\n", 0, ""},
    {"ACutReply", Garbage("V1."), std::nullopt, "V1.", 0, kNoLine + "56 31 2E came, no CR LF)"},
    {"AllThatIsKept", Garbage(kKept), std::nullopt, kKept, 0,
     kNoLine + HexBytes(kKept) + " came, no CR LF)"},
    {"OneByteMore", Garbage(kKept + "B"), std::nullopt, kKept, 1,
     kNoLine + HexBytes(kKept) + " ... came, 256 of 257 bytes shown, no CR LF)"},
};

class FirmwareRecording : public testing::TestWithParam<SmallReply> {};

TEST_P(FirmwareRecording, KeepsTheBytesThatFitAndCountsTheRest) {
    const SmallReply& expected = GetParam();
    const TQueryResult result = AskFirmware(expected.device);
    EXPECT_EQ(result.Value, expected.value);
    EXPECT_EQ(result.Raw, expected.raw);
    EXPECT_EQ(result.RawBeyond, expected.beyond);
    EXPECT_EQ(result.Error, expected.error);
    EXPECT_EQ(result.Exit, expected.error.empty() ? kExitOk : kExitNoAnswer);
    // The JSON line names the count only where raw leaves bytes out.
    EXPECT_EQ(JsonLine(result).find("\"raw_total\"") != std::string::npos, expected.beyond > 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, FirmwareRecording, testing::ValuesIn(kSmallReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// Megabytes within the query's time-out, as a wrong baud rate on a fast adapter gives them.
TEST(FirmwareRecordingFlood, KeepsABoundedPrefixAndSaysHowManyCame) {
    sim::SimOptions options;
    options.mode = sim::SimMode::Flood;
    options.floodChunk = 4096;
    options.floodInterval = std::chrono::milliseconds(1);
    const TQueryResult result = AskFirmware(options);

    const std::size_t total = result.Raw.size() + result.RawBeyond;
    RecordProperty("bytes_that_came", std::to_string(total));
    ASSERT_GE(total, 256u << 10) << "no flood came";
    EXPECT_EQ(result.Raw.size(), kRawKept);
    EXPECT_EQ(result.Exit, kExitNoAnswer);
    EXPECT_EQ(result.Error, kNoLine + HexBytes(result.Raw) + " ... came, 256 of " +
                                std::to_string(total) + " bytes shown, no CR LF)");
    EXPECT_LT(result.Error.size(), 4 * kRawKept);

    const std::string json = JsonLine(result);
    EXPECT_NE(json.find(", \"raw\": \"" + HexBytes(result.Raw) +
                        "\", \"raw_total\": " + std::to_string(total) + ","),
              std::string::npos)
        << json;
    EXPECT_LT(json.size(), 2 * result.Error.size() + 200);
}

}  // namespace
}  // namespace ortavo::query
