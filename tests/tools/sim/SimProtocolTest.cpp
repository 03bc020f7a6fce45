// The device's protocol and options without a pty: commands found in a byte stream, the
// reply each mode gives, volts to raw values, the command line.

#include "tools/sim/ByteLog.h"
#include "tools/sim/SimCommandLine.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/SimReplies.h"
#include "tools/sim/SimScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortavo::sim {
namespace {

using namespace std::chrono_literals;
using Commands = std::vector<SimCommand>;
// One-letter names keep a case in the tables below to one row.
constexpr SimCommand B = SimCommand::Battery;
constexpr SimCommand F = SimCommand::Firmware;

struct ScanCase {
    // Fed in order to one scanner, as reads from a terminal may cut a command anywhere.
    std::vector<std::string> pieces;
    Commands expected;
};

TEST(CommandScanner, FindsCommandsInAnyPiecesAndIgnoresEverythingElse) {
    // A command is a blank, 8 or 9, and a CR, in direct succession. In the junk row the explicit
    // length 9 (4 letters, 2 bytes, 3 for the command) is needed because a plain literal would
    // stop at its zero byte.
    const std::vector<ScanCase> cases = {
        {{" 8\r"}, {B}},
        {{" 9\r"}, {F}},
        {{" 8\r 9\r 8\r"}, {B, F, B}},
        {{" ", "8", "\r"}, {B}},
        {{" 9", "\r", " 8\r"}, {F, B}},
        {{std::string("junk\x00\xff 8\r", 9)}, {B}},
        {{"  8\r"}, {B}},   // a leading extra blank is junk before the command
        {{" 8 9\r"}, {F}},  // the unfinished battery command is junk
        {{" 8\n", "8\r", " 88\r"}, {}},
        {{" 7\r", " \r", "\r\r"}, {}},
        {{" 8\r\n"}, {B}},   // a trailing LF is junk after it
        {{" 8\r8\r"}, {B}},  // the CR ending one command cannot start the next
    };
    for (const ScanCase& c : cases) {
        CommandScanner scanner;
        Commands found;
        std::string all;
        for (const std::string& piece : c.pieces) {
            // Feed returns the commands that this piece completes: for the pieces blank, 8 and CR
            // that is nothing, nothing, then the battery command.
            const Commands some = scanner.Feed(piece);
            found.insert(found.end(), some.begin(), some.end());
            all += piece;
        }
        EXPECT_EQ(found, c.expected) << ByteLog::Hex(all);
    }
}

TEST(CommandScanner, ResetForgetsAHalfCommand) {
    CommandScanner scanner;
    scanner.Feed(" 8");
    // Without this the CR below would complete the battery command begun above.
    scanner.Reset();
    EXPECT_TRUE(scanner.Feed("\r").empty());
}

TEST(BatteryReply, IsTheRawValueLowByteFirst) {
    // Values with a zero byte need the explicit length, or the string would end at that byte. 1023
    // is 0x03FF and so goes out as FF 03.
    const std::vector<std::pair<std::uint16_t, std::string>> cases = {
        {0, std::string("\x00\x00", 2)},
        {512, std::string("\x00\x02", 2)},
        {1023, "\xFF\x03"},
        {65535, "\xFF\xFF"},
        {2, std::string("\x02\x00", 2)},
    };
    for (const auto& [raw, bytes] : cases) {
        EXPECT_EQ(ByteLog::Hex(BatteryReply(raw)), ByteLog::Hex(bytes)) << raw;
    }
}

TEST(VoltsToRaw, RoundsToTheNearestStepAndClamps) {
    // One step is 3.0 / 512 = 0.005859375 V, so 3.004 V is 512.68 steps and becomes 513. 1e300
    // fits no integer type, so the clamp has to come before the conversion.
    const std::vector<std::pair<double, int>> cases = {
        {3.0, 512},
        {0.0, 0},
        {0.01171875, 2},
        {5.994140625, 1023},
        {383.994140625, 65535},
        {3.001, 512},       // 512.17
        {3.004, 513},       // 512.68
        {0.0029296875, 1},  // exactly half a step rounds away from zero
        {-1.0, 0},
        {1000.0, 65535},
        {1e300, 65535},
    };
    for (const auto& [volts, raw] : cases) {
        EXPECT_EQ(VoltsToRaw(volts), raw) << volts;
    }
}

struct PlanCase {
    SimMode mode;
    SimCommand command;
    ReplyPlan expected;
};

TEST(PlanReply, GivesEachModesBytesAndTiming) {
    SimOptions options;
    // Two different bytes, so that a reply in the wrong order would show.
    options.batteryRaw = 0x0201;
    options.firmwareReply = "V9\r\n";
    options.delay = 30ms;
    options.extraBytes = "xy";
    const std::string garbage = "junk";
    const auto now = 0ms;
    // A chunk's time counts from the chunk before it: split firmware sends its four bytes at 0,
    // 30, 60 and 90 ms. One-byte and extra alter the battery reply alone. In the last row the
    // script is empty, so the command gets the normal reply.
    const std::vector<PlanCase> cases = {
        {SimMode::Normal, B, {{{now, "\x01\x02"}}, false}},
        {SimMode::Normal, F, {{{now, "V9\r\n"}}, false}},
        {SimMode::Silent, B, {}},
        {SimMode::Silent, F, {}},
        {SimMode::OneByte, B, {{{now, "\x01"}}, false}},
        {SimMode::OneByte, F, {{{now, "V9\r\n"}}, false}},
        {SimMode::Extra, B, {{{now, "\x01\x02xy"}}, false}},
        {SimMode::Extra, F, {{{now, "V9\r\n"}}, false}},
        {SimMode::Split, B, {{{now, "\x01"}, {30ms, "\x02"}}, false}},
        {SimMode::Split, F, {{{now, "V"}, {30ms, "9"}, {30ms, "\r"}, {30ms, "\n"}}, false}},
        {SimMode::Garbage, B, {{{now, "junk"}}, false}},
        {SimMode::Garbage, F, {{{now, "junk"}}, false}},
        {SimMode::Flood, B, {{}, true}},
        {SimMode::Flood, F, {{}, true}},
        {SimMode::Slow, B, {{{30ms, "\x01\x02"}}, false}},
        {SimMode::Slow, F, {{{30ms, "V9\r\n"}}, false}},
        {SimMode::Script, B, {{{now, "\x01\x02"}}, false}},  // beyond the script
    };
    for (const PlanCase& c : cases) {
        options.mode = c.mode;
        EXPECT_EQ(PlanReply(c.command, options, garbage), c.expected)
            << SimModeName(c.mode) << (c.command == B ? " battery" : " firmware");
    }
}

TEST(PlanReply, AnEmptyFirmwareReplySendsNothing) {
    SimOptions options;
    options.firmwareReply.clear();
    for (const SimMode mode : {SimMode::Normal, SimMode::Split, SimMode::Slow}) {
        options.mode = mode;
        // The plan must hold no chunk at all, rather than one without bytes.
        EXPECT_TRUE(PlanReply(F, options, "").chunks.empty()) << SimModeName(mode);
    }
}

TEST(ParseScript, OneReplyPerCommandInChunksWithTheirTimesAfterIt) {
    // A semicolon parts the replies to successive commands and a comma the chunks of one reply; a
    // dash means no reply. A number is milliseconds after the command, and without bytes after a
    // colon it sends the normal reply, held as nullopt. So "1300:11 11; 0" answers the first
    // command with two bytes after 1.3 s and the second normally at once.
    const std::vector<std::pair<std::string, SimScript>> cases = {
        {"-", {{}}},
        {"0", {{{{0ms, std::nullopt}}}}},
        {"1300:11 11; 0", {{{{1300ms, "\x11\x11"}}}, {{{0ms, std::nullopt}}}}},
        {" 0:AA ,1300:22 ;- ; 1500 ",
         {{{{0ms, "\xAA"}, {1300ms, "\x22"}}}, {}, {{{1500ms, std::nullopt}}}}},
        {"5:0d0a", {{{{5ms, "\r\n"}}}}},
    };
    for (const auto& [text, script] : cases) {
        EXPECT_EQ(ParseScript(text), script) << text;
    }
    // Among these are empty replies and chunks, a time over the limit of 60000 ms, a colon without
    // bytes and half a hex pair.
    for (const char* bad :
         {"", ";", "0;", "x", "-1", "60001", "5:", "5:A", "5 AA", "0:zz", "1,,2"}) {
        EXPECT_THROW(ParseScript(bad), SimUsageError) << "'" << bad << "'";
    }
}

TEST(PlanScripted, CountsEachChunkFromTheOneBeforeAndNeverGoesBack) {
    const std::string normal = "V1.2\r\n";
    // Script times count from the command, chunk times from the chunk before. With 200, 100 and
    // 300 ms, b is already late when a has gone out and follows at once (0), and the last waits
    // 300 - 200 = 100 ms.
    const std::vector<std::pair<ScriptedReply, std::vector<ReplyChunk>>> cases = {
        {{}, {}},
        {{{{0ms, std::nullopt}}}, {{0ms, normal}}},
        {{{{0ms, "\xAA"}, {1300ms, "\x22"}}}, {{0ms, "\xAA"}, {1300ms, "\x22"}}},
        {{{{200ms, "a"}, {100ms, "b"}, {300ms, std::nullopt}}},
         {{200ms, "a"}, {0ms, "b"}, {100ms, normal}}},
    };
    for (const auto& [reply, chunks] : cases) {
        const ReplyPlan plan = PlanScripted(reply, normal);
        EXPECT_EQ(plan.chunks, chunks);
        EXPECT_TRUE(plan.fromCommand);
        EXPECT_FALSE(plan.startFlood);
    }
    EXPECT_TRUE(PlanScripted({{{0ms, std::nullopt}}}, "").chunks.empty());
}

TEST(FloodBytes, NeverEndALineAndContinueThePatternAcrossChunks) {
    // FloodBytes reads and advances phase, so the caller must pass the same variable on: after 30
    // letters the next is 30 % 26 = 4 on from A, which is E.
    std::size_t phase = 0;
    const std::string first = FloodBytes(30, phase);
    const std::string second = FloodBytes(30, phase);
    EXPECT_EQ(first.substr(0, 3), "ABC");
    EXPECT_EQ(second.substr(0, 1), "E");  // 30 % 26 letters on from A
    EXPECT_EQ((first + second).find_first_of("\r\n"), std::string::npos);
}

TEST(SimModeName, RoundTripsEveryMode) {
    // The list is written by hand, so a new mode has to be added here to be covered.
    for (const SimMode mode :
         {SimMode::Normal, SimMode::Silent, SimMode::OneByte, SimMode::Extra, SimMode::Split,
          SimMode::Garbage, SimMode::Flood, SimMode::Slow, SimMode::Script}) {
        EXPECT_EQ(SimModeFromName(SimModeName(mode)), mode);
    }
    // Names are matched by case, and an unknown one gives nullopt instead of an exception.
    EXPECT_EQ(SimModeFromName("Normal"), std::nullopt);
}

// Takes the vector by value so that tests can pass a braced list; the program's own name is not
// part of it.
SimCommandLine Parse(std::vector<std::string> args) {
    return ParseSimCommandLine(args);
}

TEST(SimCommandLine, DefaultsPlayAHealthyDevice) {
    const SimOptions options = Parse({}).options;
    EXPECT_EQ(options.batteryRaw, 512);
    EXPECT_EQ(options.firmwareReply, "V1.2\r\n");
    EXPECT_EQ(options.mode, SimMode::Normal);
    // Zero is what an option not given leaves; as an argument, --hangup-after refuses it.
    EXPECT_EQ(options.hangUpAfter, 0u);
    EXPECT_TRUE(options.linkPath.empty());
    EXPECT_TRUE(options.logPath.empty());
}

TEST(SimCommandLine, TakesEveryOptionWithTheValueApartOrAfterEquals) {
    const SimCommandLine parsed =
        Parse({"--raw=0xFF03", "--fw", "", "--mode", "split", "--delay=5", "--hangup-after", "3",
               "--extra", "01 02", "--garbage=de:ad", "--link", "/tmp/x", "--log=/tmp/y"});
    const SimOptions& o = parsed.options;
    EXPECT_EQ(o.batteryRaw, 0xFF03);
    // The parser adds the line end to the --fw text, so an empty text still sends CR LF. The empty
    // reply tested above is set directly in the options.
    EXPECT_EQ(o.firmwareReply, "\r\n");
    EXPECT_EQ(o.mode, SimMode::Split);
    EXPECT_EQ(o.delay, 5ms);
    EXPECT_EQ(o.hangUpAfter, 3u);
    EXPECT_EQ(o.extraBytes, "\x01\x02");
    EXPECT_EQ(o.garbage, "\xDE\xAD");
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_EQ(o.logPath, "/tmp/y");
    EXPECT_FALSE(parsed.help);

    EXPECT_EQ(Parse({"--volts", "5.994140625"}).options.batteryRaw, 1023);
    EXPECT_EQ(Parse({"--raw", "65535"}).options.batteryRaw, 65535);
    EXPECT_TRUE(Parse({"--mode", "flood", "--help"}).help);
    const SimOptions scripted = Parse({"--script", "-; 1300:11 11"}).options;
    // --script selects the mode by itself, which is why giving --mode as well is rejected below.
    EXPECT_EQ(scripted.mode, SimMode::Script);
    EXPECT_EQ(scripted.script, ParseScript("-; 1300:11 11"));
    EXPECT_TRUE(Parse({"-h"}).help);
}

TEST(SimCommandLine, RejectsWhatItCannotUse) {
    // nan and inf are valid text for a floating-point number, so they need a refusal of their own.
    // Numbers must be used up to their last character, which rules out 12abc and 3V, and an empty
    // path is an error rather than an option left out.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"-x"},
        {"extra-argument"},
        {"--raw"},
        {"--raw", "65536"},
        {"--raw", "-1"},
        {"--raw", "12abc"},
        {"--raw", "0x10000"},
        {"--raw", ""},
        {"--volts", "nan"},
        {"--volts", "inf"},
        {"--volts", "3V"},
        {"--raw", "1", "--volts", "1"},
        {"--mode", "quiet"},
        {"--delay", "-1"},
        {"--delay", "60001"},
        {"--hangup-after", "0"},
        {"--extra", "A"},
        {"--garbage", "zz"},
        {"--link", ""},
        {"--log="},
        {"--help=yes"},
        {"--script", "x"},
        {"--script", "0", "--mode", "slow"},
    };
    for (const auto& args : bad) {
        std::string shown;
        for (const std::string& arg : args) {
            // The quotes make an empty argument visible in the failure message.
            shown += "'" + arg + "' ";
        }
        EXPECT_THROW(Parse(args), SimUsageError) << shown;
    }
}

TEST(ParseHexBytes, AcceptsPairsWithOrWithoutSeparators) {
    EXPECT_EQ(ParseHexBytes("AA 55"), "\xAA\x55");
    EXPECT_EQ(ParseHexBytes("aa55"), "\xAA\x55");
    EXPECT_EQ(ParseHexBytes("0d,0a"), "\r\n");
    EXPECT_EQ(ParseHexBytes(""), "");
    // A separator may stand between pairs but not inside one, so this is not read as the byte AA.
    EXPECT_THROW(ParseHexBytes("A A"), SimUsageError);
}

}  // namespace
}  // namespace ortavo::sim
