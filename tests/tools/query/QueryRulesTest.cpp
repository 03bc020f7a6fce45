// ortavo-query's rules without a port: the command line, the settings with their overrides,
// and the report's text forms.

#include "tools/query/QueryOptions.h"
#include "tools/query/QueryReport.h"
#include "tools/query/QuerySettings.h"
#include "tests/support/TempFolder.h"
#include "tools/query/TrailingBytes.h"
#include "config/ValueTexts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::query {
namespace {

// Feeds the query tool's rules with literal arguments, small files in temporary folders and
// made-up results, and compares what comes back with exact values or texts. Parse hands a brace
// list straight to the parser; the list starts at the first argument, without the program's name.
// Refusals arrive as EUsage, so a refusal test calls inside a try block, records a failure if the
// call returns, and compares what() in the handler. The settings tests go from a file through the
// overrides to a TPortSettings, and the rest check timing and text helpers that keep no state
// between calls.
TQueryOptions Parse(std::vector<std::string> args) {
    return ParseQueryCommandLine(args);
}

// A value may follow its option after "=" or as the next argument, and options may stand before or
// after the command. Both forms are mixed in one line so that neither upsets the reading of the
// other.
TEST(QueryCommandLine, OptionsInEitherSpellingAndPlace) {
    const TQueryOptions o =
        Parse({"--port=/dev/ttyUSB0", "battery", "--repeat", "5", "--interval=250", "--json",
               "--min-volts", "3.3", "--max-volts=4.2", "--settings", "/etc/x.INI"});
    EXPECT_EQ(o.Command, TQueryCommand::Battery);
    EXPECT_EQ(o.Overrides.Port, "/dev/ttyUSB0");
    EXPECT_EQ(o.Repeat, 5);
    // The count alone cannot tell a given --repeat from a default of the same value, so the parser
    // records that the option was there.
    EXPECT_TRUE(o.RepeatGiven);
    EXPECT_EQ(o.IntervalMs, 250);
    EXPECT_TRUE(o.Json);
    // Comparing doubles for equality works here because the parser must give the double nearest to
    // "3.3", which is also what the literal compiles to.
    EXPECT_EQ(o.MinVolts, 3.3);
    EXPECT_EQ(o.MaxVolts, 4.2);
    EXPECT_EQ(o.SettingsPath, "/etc/x.INI");
    EXPECT_FALSE(o.Lenient);
    EXPECT_TRUE(Parse({"battery", "--lenient"}).Lenient);
    EXPECT_TRUE(Parse({"firmware", "--help", "--bogus"}).Help);  // help wins, nothing else read
}

// The names of values are matched without regard to case: "eVeN" and "HARDWARE" must find their
// enumerators. "1.5" is looked up as a name too, and gives the one-and-a-half stop bits.
TEST(QueryCommandLine, ValueTextsAsTheFileSpellsThem) {
    const TQueryOptions o = Parse({"firmware", "--parity", "eVeN", "--data-bits", "7",
                                   "--stop-bits", "1.5", "--flow", "HARDWARE", "--baud", "custom"});
    EXPECT_EQ(o.Overrides.Parity, TParityBits::prEven);
    EXPECT_EQ(o.Overrides.DataBits, TDataBits::dbSeven);
    EXPECT_EQ(o.Overrides.StopBits, TStopBits::sbOne5StopBits);
    EXPECT_EQ(o.Overrides.FlowControl, TFlowControl::fcHardware);
    EXPECT_EQ(o.Overrides.BaudRate, TBaudRate::brCustom);
    EXPECT_FALSE(o.Overrides.CustomBaudRate);  // "Custom" alone keeps the file's rate
}

// A rate is carried in two fields. 115200 has an enumerator of its own and leaves CustomBaudRate
// unset; 250000 has none, so it becomes brCustom with the number beside it. Code that reads one
// field must look at the other as well.
TEST(QueryCommandLine, ABaudRateOutsideTheTableRunsAsTheCustomRate) {
    EXPECT_EQ(Parse({"battery", "--baud", "115200"}).Overrides.BaudRate, TBaudRate::br115200);
    EXPECT_FALSE(Parse({"battery", "--baud", "115200"}).Overrides.CustomBaudRate);
    const TQueryOptions o = Parse({"battery", "--baud", "250000"});
    EXPECT_EQ(o.Overrides.BaudRate, TBaudRate::brCustom);
    EXPECT_EQ(o.Overrides.CustomBaudRate, 250000);
}

TEST(QueryCommandLine, ErrorsNameTheOptionAndTheChoices) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The less obvious refusals: "-5" is taken as the value of --baud although it starts with a
    // dash, so the message speaks of the range. "3,3" must not be cut to 3 at the comma, and "nan"
    // is refused although common number parsers accept it. A switch such as --lenient takes no
    // value, so with "=no" the whole argument is unknown.
    const Case cases[] = {
        {{}, "no command given (ports, battery, firmware; --help for more)"},
        {{"battery", "--parity", "x"},
         "--parity: unknown value 'x' (None, Odd, Even, Mark, Space)"},
        {{"battery", "--repeat", "0"}, "--repeat: '0' is no whole number from 1 to 1000000"},
        {{"battery", "--baud", "-5"}, "--baud: '-5' is no whole number from 1 to 4000000"},
        {{"battery", "--interval"}, "--interval needs a value"},
        {{"battery", "--min-volts", "3,3"}, "--min-volts: '3,3' is no number of volts"},
        {{"battery", "--min-volts", "nan"}, "--min-volts: 'nan' is no number of volts"},
        {{"battery", "--port="}, "--port needs a port name"},
        {{"firmware", "--lenient"}, "--lenient belongs to the battery command"},
        {{"battery", "--lenient=no"}, "unknown option '--lenient=no' (--help lists them)"},
    };
    for (const Case& c : cases) {
        try {
            // The result is dropped, since returning at all is the failure. ADD_FAILURE does not
            // throw, so the remaining cases still run.
            Parse(c.args);
            ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
        } catch (const EUsage& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(QuerySettings, DefaultFileIsTheWindowsBesideTheProgram) {
    EXPECT_EQ(DefaultSettingsPath("/opt/ortavo-check/bin/ortavo-query"),
              "/opt/ortavo-check/bin/ortavo-check.INI");
    // The dot in the folder "v1.2" must not be taken for the start of a file extension; only the
    // last path component is replaced.
    EXPECT_EQ(DefaultSettingsPath("/x/v1.2/ortavo-query"), "/x/v1.2/ortavo-check.INI");
    // Without a folder in the program's path the result is a bare file name, with no "/" put
    // before it.
    EXPECT_EQ(DefaultSettingsPath("ortavo-query"), "ortavo-check.INI");
}

TEST(QuerySettings, OverridesReplaceTheFilesValuesOnly) {
    test::TempFolder folder;
    const std::string path = folder.File("s.INI");
    test::WriteBytes(path,
                     "[ComPort]\r\nPort=ttyUSB3\r\nBaudRate=Custom\r\nCustomBaudRate=31250\r\n"
                     "DataBits=7\r\nParity=Odd\r\nStopBits=2\r\nFlowControl=Software\r\n");
    // Empty overrides show what the file alone gives. This result is the base for the comparison
    // further down.
    const TPortSettings file = QuerySettings(path, {});
    EXPECT_EQ(file.Port, "ttyUSB3");
    EXPECT_EQ(file.BaudRate, TBaudRate::brCustom);
    EXPECT_EQ(file.CustomBaudRate, 31250);
    EXPECT_EQ(file.FlowControlKind(), TFlowControl::fcSoftware);

    TSettingsOverrides overrides;
    overrides.Parity = TParityBits::prNone;
    overrides.FlowControl = TFlowControl::fcCustom;  // leaves the file's flags
    // Copying the file's settings and changing one field lets a single comparison show that the
    // parity override touched nothing else the equality looks at.
    TPortSettings expected = file;
    expected.Parity = TParityBits::prNone;
    EXPECT_EQ(QuerySettings(path, overrides), expected);

    // Clears the parity and flow control set above, which would otherwise go on into the next
    // calls.
    overrides = {};
    overrides.BaudRate = TBaudRate::brCustom;  // "--baud Custom": the file's rate stays
    EXPECT_EQ(QuerySettings(path, overrides).CustomBaudRate, 31250);
    // With a number beside brCustom the override wins over the file's 31250; without one, as just
    // before, the file's rate is kept.
    overrides.CustomBaudRate = 250000;
    overrides.Port = "/dev/pts/9";
    overrides.FlowControl = TFlowControl::fcNone;
    const TPortSettings changed = QuerySettings(path, overrides);
    EXPECT_EQ(changed.CustomBaudRate, 250000);
    EXPECT_EQ(changed.Port, "/dev/pts/9");
    EXPECT_EQ(changed.FlowControlKind(), TFlowControl::fcNone);
    // No override names the data bits, so the file's 7 must still be there after three other
    // fields were replaced.
    EXPECT_EQ(changed.DataBits, TDataBits::dbSeven);
}

// The tool opens only a port it was given: the window's default port, COM1, is the host's
// first UART and often its console.
TEST(QuerySettings, NoPortNamedIsABadCommandLine) {
    test::TempFolder folder;
    const std::string noPort = folder.File("no-port.INI");
    // The Port key under [Other] is a trap: a reader that ignored sections would find /dev/pts/9
    // and accept the file.
    test::WriteBytes(noPort, "[ComPort]\r\nBaudRate=9600\r\n[Other]\r\nPort=/dev/pts/9\r\n");
    const std::string emptyPort = folder.File("empty-port.INI");
    // A Port key with nothing after it counts the same as no key at all.
    test::WriteBytes(emptyPort, "[ComPort]\r\nPort=\r\n");
    struct Case {
        // Without a value there is no settings file at all, which has a message of its own because
        // there is no path to name.
        std::optional<std::string> file;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, "no port: give --port or --settings"},
        {noPort, "no port: the settings file '" + noPort + "' names none; give --port"},
        {emptyPort, "no port: the settings file '" + emptyPort + "' names none; give --port"},
    };
    for (const Case& c : cases) {
        try {
            const TPortSettings settings = QuerySettings(c.file, {});
            ADD_FAILURE() << "port " << settings.Port << " from " << c.file.value_or("no file");
        } catch (const EUsage& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }

    // The same inputs are good once --port gives the port: the refusal depends on the merged
    // result, not on the file alone.
    TSettingsOverrides port;
    port.Port = "/dev/pts/7";
    TPortSettings expected;  // the window's defaults but for the port
    expected.Port = "/dev/pts/7";
    EXPECT_EQ(QuerySettings(std::nullopt, port), expected);
    // The file without a port still counts for its other keys, so its 9600 baud must appear beside
    // the port from the override.
    expected.BaudRate = TBaudRate::br9600;
    EXPECT_EQ(QuerySettings(noPort, port), expected);
}

TEST(QuerySettings, OnlyAReadableRegularFileIsRead) {
    test::TempFolder folder;
    const std::string file = folder.File("s.INI");
    // Empty content is enough, because SettingsFileToRead chooses a path and judges the file's
    // kind; it does not look for keys.
    test::WriteBytes(file, "");
    const std::string fifo = folder.File("fifo.INI");
    // A plain blocking open of a fifo for reading waits until a writer comes. None comes here, so
    // a check that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = folder.File("missing.INI");
    const std::string dangling = folder.File("dangling.INI");
    // Creating a link does not need its target, so this one leads to a path where nothing exists.
    std::filesystem::create_symlink(missing, dangling);
    const std::string toFile = folder.File("link.INI");
    std::filesystem::create_symlink(file, toFile);
    const std::string dir = folder.Path().string();

    // A named file wins over the default path. A link is followed for the check but returned under
    // its own name, so later messages show what the user typed.
    EXPECT_EQ(SettingsFileToRead(file, missing), file);
    EXPECT_EQ(SettingsFileToRead(toFile, missing), toFile);
    EXPECT_EQ(SettingsFileToRead(std::nullopt, file), file);
    EXPECT_EQ(SettingsFileToRead(std::nullopt, missing), std::nullopt);  // none beside the tool
    EXPECT_EQ(SettingsFileToRead(std::nullopt, dangling), std::nullopt);

    struct Case {
        std::optional<std::string> named;
        std::string defaultPath;
        std::string path;  // the one the message names
        std::string reason;
    };
    // Absence is forgiven for the default path alone: a named file that is missing is an error
    // even though a good default exists. A default path that is there but is a folder or a fifo is
    // refused too, rather than passed over in silence.
    const Case cases[] = {
        {missing, file, missing, "No such file or directory"},
        {dangling, file, dangling, "No such file or directory"},
        {file + "/x", file, file + "/x", "Not a directory"},
        {dir, file, dir, "Is a directory"},
        {fifo, file, fifo, "not a regular file"},
        {"/dev/null", file, "/dev/null", "not a regular file"},
        {std::nullopt, dir, dir, "Is a directory"},
        {std::nullopt, fifo, fifo, "not a regular file"},
    };
    for (const Case& c : cases) {
        try {
            SettingsFileToRead(c.named, c.defaultPath);
            ADD_FAILURE() << "accepted: " << c.path;
        } catch (const EUsage& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot read the settings file '" + c.path + "': " + c.reason);
        }
    }
}

// A file that is there but could not be read, because another program held its lock for the
// whole wait, is no file without a port, nor a file of the window's defaults: the run stops
// with the reason, with --port too.
TEST(QuerySettings, FileLockedForTheWholeWaitIsABadCommandLineWithItsReason) {
    using namespace std::chrono_literals;
    test::TempFolder folder;
    const std::string path = folder.File("s.INI");
    test::WriteBytes(path, "[ComPort]\r\nPort=/dev/pts/9\r\nBaudRate=9600\r\nDataBits=7\r\n");
    // A flock lock belongs to the open file description, so this descriptor shuts out a second
    // open of the same file even within one process. That lets the test play the other program
    // without starting one.
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    TSettingsOverrides port;
    port.Port = "/dev/pts/7";
    // The first round has no port from the command line and the second has one. Both must give the
    // lock as the reason, not a missing port and not a run with default values.
    for (const TSettingsOverrides& overrides : {TSettingsOverrides{}, port}) {
        try {
            // The 30 ms limit keeps the wait for the lock short, so each round ends quickly.
            const TPortSettings settings = QuerySettings(path, overrides, {30ms, nullptr});
            ADD_FAILURE() << "port " << settings.Port << " at " << BaudRateText(settings.BaudRate);
        } catch (const EUsage& e) {
            EXPECT_EQ(std::string(e.what()), "cannot read the settings file '" + path +
                                                 "': locked by another program for too long");
        }
    }
    ::close(holder);
    // Closing the descriptor released the lock, so the same file with the same limit is now read.
    // The 9600 baud comes from the file and shows that it was.
    EXPECT_EQ(QuerySettings(path, port, {30ms, nullptr}).BaudRate, TBaudRate::br9600);
}

// Four character times of the line's own framing, rounded up to whole milliseconds.
TEST(TrailingBytes, QuietWindowIsAFewCharacterTimesAtTheLinesSpeed) {
    // A character is the start bit, the data bits, a parity bit if there is one, and the stop
    // bits.
    struct Case {
        TBaudRate rate;
        TDataBits data;
        TParityBits parity;
        TStopBits stop;
        int ms;
    };
    // 8N1 is 10 bits, so at 9600 baud four characters take 40 / 9600 s = 4.17 ms, rounded up to 5.
    // 7E2 is 11 bits: 44 / 110 s is exactly 400 ms and must not become 401. Five data bits with
    // 1.5 stop bits make 7.5 bits, 30 / 300 s = 100 ms; counting 2 stop bits would give 107.
    const Case cases[] = {
        {TBaudRate::br115200, TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, 1},
        {TBaudRate::br9600, TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, 5},
        {TBaudRate::br1200, TDataBits::dbEight, TParityBits::prNone, TStopBits::sbOneStopBit, 34},
        {TBaudRate::br110, TDataBits::dbSeven, TParityBits::prEven, TStopBits::sbTwoStopBits, 400},
        {TBaudRate::br300, TDataBits::dbFive, TParityBits::prNone, TStopBits::sbOne5StopBits, 100},
    };
    for (const Case& c : cases) {
        TLineSettings line;
        line.BaudRate = c.rate;
        line.DataBits = c.data;
        line.Parity.Bits = c.parity;
        line.StopBits = c.stop;
        EXPECT_EQ(QuietWindow(line).count(), c.ms) << BaudRateValue(c.rate);
    }
    // For a custom rate the divisor is CustomBaudRate. The framing is left at its default, which
    // counts 10 bits here: 40 / 250 s = 160 ms.
    TLineSettings custom;
    custom.BaudRate = TBaudRate::brCustom;
    custom.CustomBaudRate = 250;
    EXPECT_EQ(QuietWindow(custom).count(), 160);
}

TEST(QueryReport, JsonStringsStayValid) {
    EXPECT_EQ(JsonString("V1.2"), "\"V1.2\"");
    EXPECT_EQ(JsonString("a\"b\\c\r\n\t"), "\"a\\\"b\\\\c\\r\\n\\t\"");
    EXPECT_EQ(JsonString(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(JsonString("\xC3\xA4"), "\"\xC3\xA4\"");        // UTF-8 stays
    EXPECT_EQ(JsonString("\xE4x"), "\"\\ufffdx\"");           // a lone Latin-1 byte does not
    EXPECT_EQ(JsonString("\xC0\xAF"), "\"\\ufffd\\ufffd\"");  // nor an overlong form
    EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\\ufffd\\ufffd\\ufffd\"");  // nor a surrogate
    // C1 in its escape as C0: a JSON line on a terminal starts no escape sequence (U+009B CSI).
    EXPECT_EQ(JsonString("\xC2\x80\xC2\x9B[2J\xC2\x9F\xC2\xA0"),
              "\"\\u0080\\u009b[2J\\u009f\xC2\xA0\"");
    EXPECT_EQ(Latin1ToUtf8("V\xE4"), "V\xC3\xA4");
    // The length is given because the first byte is zero, which would end a C string at once and
    // leave nothing to print.
    EXPECT_EQ(HexBytes(std::string("\x00\x02\xff", 3)), "00 02 FF");
}

// The device's bytes as the plain output shows them: one line that no byte of the device's
// can turn into an escape sequence, from which each byte can be read back.
TEST(QueryReport, PlainTextShowsControlBytesAndTheBackslashEscaped) {
    // An escape has exactly two hex digits, so "\x001" reads back as a zero byte and then the
    // digit 1. Doubling the backslash keeps a device's literal "\x41" apart from an escaped byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"V1.2", "V1.2"},
        {"\x1B]0;pwned\x07\x1B[2J", "\\x1B]0;pwned\\x07\\x1B[2J"},
        {std::string("V\0001", 3), "V\\x001"},
        {"a\tb\rc\nd\x1F\x7F", "a\\x09b\\x0Dc\\x0Ad\\x1F\\x7F"},
        {"\x80\x9BK\x9F", "\\x80\\x9BK\\x9F"},         // C1 as the device's bytes
        {"\xC2\x9B", "\xC3\x82\\x9B"},                 // read as Latin-1: A circumflex, then C1
        {"\xA0\xE4\xFF", "\xC2\xA0\xC3\xA4\xC3\xBF"},  // printable Latin-1 as UTF-8
        {"C:\\x41", "C:\\\\x41"},                      // a backslash is doubled
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(PlainText(bytes), shown) << testing::PrintToString(bytes);
}

TEST(QueryReport, SummaryOverTheQueries) {
    // With no queries there is no shortest, middle or longest time, so those fields are null
    // rather than 0, which would look like a measurement.
    TQuerySummary summary;
    EXPECT_EQ(
        summary.JsonLine(false),
        "{\"summary\": {\"count\": 0, \"failures\": 0, \"min_ms\": null, \"median_ms\": null, "
        "\"max_ms\": null, \"interrupted\": false}}");
    // The times are added out of order on purpose: the median needs them sorted, 10, 20, 30, 40,
    // and so is (20 + 30) / 2 = 25. The middle two as added would give 20.
    for (const double ms : {40.0, 10.0, 30.0, 20.0}) {
        TQueryResult r;
        r.Ms = ms;
        // The 30 ms query fails, yet its time still counts: without it the median of 10, 20 and 40
        // would be 20.
        r.Exit = ms == 30.0 ? kExitNoAnswer : kExitOk;
        summary.Add(r);
    }
    EXPECT_EQ(summary.Count(), 4);
    EXPECT_EQ(summary.Failures(), 1);
    EXPECT_EQ(summary.MedianMs(), 25.0);  // the mean of the middle two
    EXPECT_EQ(summary.TextLine(true),
              "count 4, failures 1, time min 10.0 ms, median 25.0 ms, max 40.0 ms, interrupted");
}

}  // namespace
}  // namespace ortavo::query
