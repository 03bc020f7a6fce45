/*
 * Turns the argument list into a TQueryOptions or raises EUsage with a line for the user.
 * ParseQueryCommandLine walks the arguments once through a TArgs cursor, collects commands through
 * AddCommand and hands each option's value to a small converter that checks its form and range.
 * Rules between options wait for Check, which runs after the last argument, so options and
 * commands may come in any order. Table texts become enum values by their position, so the tables
 * and enums must keep the same order.
 */
#include "tools/query/QueryOptions.h"

#include "tools/query/QueryHelpSystem.h"
#include "base/SameText.h"
#include "config/ValueTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>

namespace ortavo::query {
namespace {

constexpr int kMaxRepeat = 1000000;
// One hour.
constexpr int kMaxIntervalMs = 3600000;
constexpr int kMaxCustomBaudRate = 4000000;
// One day. The error text in Seconds prints it as an int, so a fraction here would not show there.
constexpr double kMaxWaitSeconds = 86400;
// One minute.
constexpr int kMaxSettleMs = 60000;

// One literal joined from pieces, with the ORTAVO_QUERY_HELP_ macros filling in the platform's
// parts; they must therefore expand to string literals too. Limits, defaults and value texts are
// typed out here, so a change to an option has to be repeated in this text.
const char kHelp[] =
    "Usage: ortavo-query COMMAND [OPTION]...\n"
    "       ortavo-query battery firmware --rack FILE [OPTION]...\n"
    "Asks an Ortavo device on a serial port, as the ortavo-check window does, for scripts and\n"
    "test benches; or a rack of them, every port at once.\n"
    "\n"
    "Commands:\n"
    "  ports              list the host's serial ports: name and description, one a line\n"
    "  battery            print the battery voltage, e.g. 3.00\n"
    "  firmware           print the firmware version, e.g. V1.2\n"
    "  battery firmware   ask each port for both, in that order\n"
    "\n"
    "Port settings (the window's settings file and value texts):\n"
    "  --settings FILE    read the [ComPort] settings from FILE (default: ortavo-check.INI\n"
    "                     in this program's folder, when it is there); what no file sets\n"
    "                     is 115200, 8 data bits, no parity, 1 stop bit, no flow control\n"
    "  --port NAME        the port, e.g. " ORTAVO_QUERY_HELP_PORT_EXAMPLE
    "; without it the file must name one;\n"
    "                     given more than once, every port is asked at once (a rack)\n"
    "  --baud RATE        110 ... 256000 as in the settings file, or any other rate\n"
    "  --data-bits N      5, 6, 7 or 8\n"
    "  --parity P         None, Odd, Even, Mark or Space\n"
    "  --stop-bits N      1, 1.5 or 2\n"
    "  --flow F           None, Hardware, Software or Custom (Custom: as the file has it)\n"
    "\n"
    "A rack: several ports in one run, each asked on a thread of its own:\n"
    "  --rack FILE        a slot per section of FILE, named after it, with the [ComPort]\n"
    "                     keys and value texts of the settings file; each section names its\n"
    "                     Port (no --port or --settings with it); --baud, --data-bits,\n"
    "                     --parity, --stop-bits and --flow apply to every slot\n"
    "  --junit FILE       write a JUnit XML report: a testcase per slot and command\n"
    "  --csv FILE         append a row per query: time (ISO 8601), slot, port, serial,\n"
    "                     command, value, raw, result\n"
    "  --wait SECONDS     wait up to SECONDS for a port that is not there (yet, or again\n"
    "                     during --repeat), then --settle, then ask\n"
    "  --settle MS        after a waited-for port appeared, let it settle MS milliseconds\n"
    "                     (default 250)\n"
    "With more than one slot or command, each value line is SLOT, PORT, COMMAND and VALUE,\n"
    "tab-separated, and each error line starts with the slot's name; two slots that name\n"
    "the same device are a bad command line.\n"
    "\n"
    "Queries and report:\n"
    "  --repeat N         ask N times (default 1) and print a summary on stderr\n"
    "  --interval MS      wait MS milliseconds between two queries (default 0)\n"
    "  --json             one JSON object per query (command, value, raw reply bytes in\n"
    "                     hex, for the battery also volts and the extra bytes behind the\n"
    "                     reply, time in ms, error, exit; in a rack first slot, port and\n"
    "                     identity), then {\"summary\": ...}: count, failures,\n"
    "                     min / median / max time;\n"
    ORTAVO_QUERY_HELP_PORTS_JSON
    "  --min-volts V      battery: fail when the voltage as printed (two decimals) is\n"
    "                     below V\n"
    "  --max-volts V      battery: fail when the voltage as printed is above V\n"
    "  --lenient          battery: a reply followed at once by more bytes still counts\n"
    "                     (they show as \"extra\" in the JSON); without it the query fails\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version (and the build's commit) and exit\n"
    "\n"
    "Errors go to stderr, one line each, with the window's texts. The firmware text shows\n"
    "each control byte as \\xNN and a backslash as \\\\ (the JSON keeps it exact).\n"
    "Exit status (with --repeat or a rack, the highest of all queries and slots):\n"
    "  0  all good\n"
    "  1  a battery voltage outside --min-volts / --max-volts\n"
    "  2  bad command line, a settings file that cannot be read, or no port named\n"
    "  3  the device did not answer, only in part, or with more bytes than a reply\n"
    "  4  the port could not be opened or used\n"
    "  5  any other failure (the output or a report could not be written, say; ports:\n"
    "     the system's serial ports could not be read, the virtual ports are listed)\n"
    ORTAVO_QUERY_HELP_ENDS;

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string Listed(std::span<const std::string_view> texts) {
    std::string list;
    for (const std::string_view text : texts) {
        if (!list.empty())
            list += ", ";
        list += text;
    }
    return list;
}

// The table entry that text names (a to z in any case), as the settings file reads it, but
// a text that names none is an error here rather than the file's fallback.
template <typename Enum>
Enum FromTable(std::string_view option, std::string_view text,
               std::span<const std::string_view> table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (SameText(table[i], text))
            return static_cast<Enum>(i);
    throw EUsage(std::string(option) + ": unknown value " + Quoted(text) + " (" + Listed(table) +
                 ")");
}

int WholeNumber(std::string_view option, std::string_view text, int least, int most) {
    int value = 0;
    // The end check refuses trailing characters: 12x stops at the x. An empty text, a leading plus
    // or space and a number too large for int fail as well. Both bounds are inclusive.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        throw EUsage(std::string(option) + ": " + Quoted(text) + " is no whole number from " +
                     std::to_string(least) + " to " + std::to_string(most));
    return value;
}

double Seconds(std::string_view option, std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads nan and inf. Written as !(value >= 0), the test refuses nan, for which
    // value < 0 would be false; inf fails against the upper bound.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0) ||
        value > kMaxWaitSeconds)
        throw EUsage(std::string(option) + ": " + Quoted(text) +
                     " is no number of seconds from 0 to " +
                     std::to_string(static_cast<int>(kMaxWaitSeconds)));
    return value;
}

// An empty name can come from --csv= or from an empty argument; it is refused here, before
// anything tries to open it.
std::string FileName(const std::string& option, const std::string& name) {
    if (name.empty())
        throw EUsage(option + " needs a file name");
    return name;
}

double Volts(std::string_view option, std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Negative limits are allowed, but inf and nan, which from_chars accepts, are not: every
    // comparison with nan is false, so such a limit could never be seen to be broken.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw EUsage(std::string(option) + ": " + Quoted(text) + " is no number of volts");
    return value;
}

// The table is tried first, so a listed rate gets its own enumerator. With a table that lacks
// 300000, that rate ends as brCustom with CustomBaudRate 300000.
void SetBaud(TSettingsOverrides& overrides, std::string_view text) {
    const auto table = BaudRateTexts();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (SameText(table[i], text)) {
            overrides.BaudRate = static_cast<TBaudRate>(i);
            return;
        }
    }
    // Any other rate runs as the custom rate, as the file's CustomBaudRate key does.
    overrides.BaudRate = TBaudRate::brCustom;
    overrides.CustomBaudRate = WholeNumber("--baud", text, 1, kMaxCustomBaudRate);
}

// Exact and case-sensitive, unlike the value texts that go through SameText. An unknown name is
// left to the caller, which words the error.
std::optional<TQueryCommand> CommandNamed(std::string_view name) {
    if (name == "ports")
        return TQueryCommand::Ports;
    if (name == "battery")
        return TQueryCommand::Battery;
    if (name == "firmware")
        return TQueryCommand::Firmware;
    return std::nullopt;
}

// A cursor over the arguments that moves only forward, so an option's value is used up together
// with the option and is not read again as a command.
class TArgs {
public:
    explicit TArgs(const std::vector<std::string>& args) : args_(args) {}
    bool Done() const { return at_ >= args_.size(); }
    // Call only while Done() is false; the index is not checked here.
    const std::string& Next() { return args_[at_++]; }
    // The value of an option given as "--name VALUE" or "--name=VALUE".
    std::string ValueOf(const std::string& name, const std::optional<std::string>& inline_) {
        // An inline value uses up no further argument and may be empty, as in --port=; callers
        // that need a text check for that.
        if (inline_)
            return *inline_;
        if (Done())
            throw EUsage(name + " needs a value");
        // Taken whatever it begins with, so that --min-volts -1 reads -1 as the value and not as
        // an option.
        return Next();
    }

private:
    // Only a reference: the vector must outlive the cursor.
    const std::vector<std::string>& args_;
    std::size_t at_ = 0;
};

bool Asks(const TQueryOptions& options, TQueryCommand command) {
    for (const TQueryCommand asked : options.Commands)
        if (asked == command)
            return true;
    return false;
}

// Needs Commands and Command filled in already. Raises EUsage at the first rule that is broken, so
// one run tells one mistake.
void Check(const TQueryOptions& options) {
    const bool limits = options.MinVolts || options.MaxVolts;
    const bool battery = Asks(options, TQueryCommand::Battery);
    if (limits && !battery)
        throw EUsage("--min-volts and --max-volts belong to the battery command");
    if (options.Lenient && !battery)
        throw EUsage("--lenient belongs to the battery command");
    // Equal limits pass: 3 and 3 accept exactly that printed voltage.
    if (options.MinVolts && options.MaxVolts && *options.MinVolts > *options.MaxVolts)
        throw EUsage("--min-volts is above --max-volts");
    // RepeatGiven catches even --repeat 1, which the number alone could not tell from the default.
    // An --interval 0 asks for no wait and goes through.
    if (options.Command == TQueryCommand::Ports && (options.RepeatGiven || options.IntervalMs > 0))
        throw EUsage("--repeat and --interval belong to the battery and firmware commands");
    // Mostly optionals, tested for presence and not for value; SettleMs has a default instead, so
    // its own flag tells whether it was given.
    const bool rackOption = options.RackPath || options.JUnitPath || options.CsvPath ||
                            options.WaitSeconds || options.SettleGiven;
    if (options.Command == TQueryCommand::Ports && rackOption)
        throw EUsage(
            "--rack, --junit, --csv, --wait and --settle belong to the battery and "
            "firmware commands");
    if (options.RackPath && (!options.Ports.empty() || options.SettingsPath))
        throw EUsage("--rack names the ports and their settings: no --port or --settings with it");
    // Presence counts here too, so --wait 0 --settle 100 is accepted.
    if (options.SettleGiven && !options.WaitSeconds)
        throw EUsage("--settle belongs to --wait");
}

// battery before firmware, whatever the order given; ports stands alone.
void AddCommand(std::vector<TQueryCommand>& commands, TQueryCommand command,
                const std::string& name) {
    // The duplicate test comes first, so that ports given twice is told as a repetition and not as
    // a second command. With ports on either side, any other pair is refused.
    for (const TQueryCommand given : commands) {
        if (given == command)
            throw EUsage(Quoted(name) + " is given twice");
        if (given == TQueryCommand::Ports || command == TQueryCommand::Ports)
            throw EUsage("one command only, got " + Quoted(name) + " as well");
    }
    commands.push_back(command);
    // Sorts by the enumerators' numbers, so the order of asking follows the order in which
    // TQueryCommand declares them.
    std::sort(commands.begin(), commands.end(), [](TQueryCommand a, TQueryCommand b) {
        return static_cast<int>(a) < static_cast<int>(b);
    });
}

}  // namespace

TQueryOptions ParseQueryCommandLine(const std::vector<std::string>& args) {
    TQueryOptions options;
    std::vector<TQueryCommand> commands;
    TArgs in(args);
    while (!in.Done()) {
        const std::string arg = in.Next();
        // Help and version end the parsing at once: later arguments are not read and Check does
        // not run, so --lenient --help prints the help without a command. A mistake in front of
        // them is still raised first.
        if (arg == "-h" || arg == "--help") {
            options.Help = true;
            return options;
        }
        if (arg == "--version") {
            options.Version = true;
            return options;
        }
        // An empty argument lands here as well and is reported as an unknown command.
        if (!arg.starts_with("-")) {
            const std::optional<TQueryCommand> command = CommandNamed(arg);
            if (!command)
                throw EUsage("unknown command " + Quoted(arg) + " (ports, battery, firmware)");
            AddCommand(commands, *command, arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inline_;
        // Only the first equals sign splits, so --port=a=b gives the value a=b. Arguments with a
        // single dash are left whole.
        if (const std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inline_ = arg.substr(equals + 1);
        }
        // A flag with an inline value, such as --json=1, matches no branch and ends as an unknown
        // option below.
        if (name == "--json" && !inline_) {
            options.Json = true;
        } else if (name == "--lenient" && !inline_) {
            options.Lenient = true;
        } else if (name == "--settings") {
            options.SettingsPath = in.ValueOf(name, inline_);
            if (options.SettingsPath->empty())
                throw EUsage("--settings needs a file name");
        } else if (name == "--port") {
            // Overrides.Port keeps the last name given while Ports collects them all: --port A
            // --port B leaves B in the first and A, B in the second.
            options.Overrides.Port = in.ValueOf(name, inline_);
            if (options.Overrides.Port->empty())
                throw EUsage("--port needs a port name");
            options.Ports.push_back(*options.Overrides.Port);
        } else if (name == "--rack") {
            options.RackPath = FileName(name, in.ValueOf(name, inline_));
        } else if (name == "--junit") {
            options.JUnitPath = FileName(name, in.ValueOf(name, inline_));
        } else if (name == "--csv") {
            options.CsvPath = FileName(name, in.ValueOf(name, inline_));
        } else if (name == "--wait") {
            options.WaitSeconds = Seconds(name, in.ValueOf(name, inline_));
        } else if (name == "--settle") {
            // The value is checked before the flag is set; a text out of range raises EUsage and
            // the options are dropped.
            options.SettleMs = WholeNumber(name, in.ValueOf(name, inline_), 0, kMaxSettleMs);
            options.SettleGiven = true;
        } else if (name == "--baud") {
            SetBaud(options.Overrides, in.ValueOf(name, inline_));
        } else if (name == "--data-bits") {
            options.Overrides.DataBits =
                FromTable<TDataBits>(name, in.ValueOf(name, inline_), DataBitsTexts());
        } else if (name == "--parity") {
            options.Overrides.Parity =
                FromTable<TParityBits>(name, in.ValueOf(name, inline_), ParityTexts());
        } else if (name == "--stop-bits") {
            options.Overrides.StopBits =
                FromTable<TStopBits>(name, in.ValueOf(name, inline_), StopBitsTexts());
        } else if (name == "--flow") {
            // An unknown text raises EUsage with the table's entries listed, so the message
            // follows the table by itself.
            options.Overrides.FlowControl =
                FromTable<TFlowControl>(name, in.ValueOf(name, inline_), FlowControlTexts());
        } else if (name == "--repeat") {
            options.Repeat = WholeNumber(name, in.ValueOf(name, inline_), 1, kMaxRepeat);
            options.RepeatGiven = true;
        } else if (name == "--interval") {
            options.IntervalMs = WholeNumber(name, in.ValueOf(name, inline_), 0, kMaxIntervalMs);
        } else if (name == "--min-volts") {
            options.MinVolts = Volts(name, in.ValueOf(name, inline_));
        } else if (name == "--max-volts") {
            options.MaxVolts = Volts(name, in.ValueOf(name, inline_));
        } else {
            // Quotes the argument as typed, with any =VALUE, rather than the name split from it.
            throw EUsage("unknown option " + Quoted(arg) + " (--help lists them)");
        }
    }
    // Also keeps front() below from being called on an empty list.
    if (commands.empty())
        throw EUsage("no command given (ports, battery, firmware; --help for more)");
    options.Commands = commands;
    // The first after sorting, not the first typed: firmware battery gives Battery here, with both
    // in Commands.
    options.Command = commands.front();
    Check(options);
    return options;
}

// Points to static text, valid for the whole run and not to be freed.
const char* QueryHelpText() {
    return kHelp;
}

}  // namespace ortavo::query
