#include "QueryOptions.h"

#include "SameText.h"
#include "ValueTexts.h"

#include <charconv>
#include <cmath>
#include <span>
#include <string_view>

namespace ortavo::query {
namespace {

constexpr int kMaxRepeat = 1000000;
constexpr int kMaxIntervalMs = 3600000;
constexpr int kMaxCustomBaudRate = 4000000;

const char kHelp[] =
    "Usage: ortavo-query COMMAND [OPTION]...\n"
    "Asks an Ortavo device on a serial port, as the ortavo-check window does, for scripts and\n"
    "test benches.\n"
    "\n"
    "Commands:\n"
    "  ports              list the host's serial ports: name and description, one a line\n"
    "  battery            print the battery voltage, e.g. 3.00\n"
    "  firmware           print the firmware version, e.g. V1.2\n"
    "\n"
    "Port settings (the window's settings file and value texts):\n"
    "  --settings FILE    read the [ComPort] settings from FILE (default: ortavo-check.INI\n"
    "                     in this program's folder, when it is there); what no file sets\n"
    "                     is 115200, 8 data bits, no parity, 1 stop bit, no flow control\n"
    "  --port NAME        the port, e.g. /dev/ttyUSB0; without it the file must name one\n"
    "  --baud RATE        110 ... 256000 as in the settings file, or any other rate\n"
    "  --data-bits N      5, 6, 7 or 8\n"
    "  --parity P         None, Odd, Even, Mark or Space\n"
    "  --stop-bits N      1, 1.5 or 2\n"
    "  --flow F           None, Hardware, Software or Custom (Custom: as the file has it)\n"
    "\n"
    "Queries and report:\n"
    "  --repeat N         ask N times (default 1) and print a summary on stderr\n"
    "  --interval MS      wait MS milliseconds between two queries (default 0)\n"
    "  --json             one JSON object per query (command, value, raw reply bytes in\n"
    "                     hex, for the battery also volts and the extra bytes behind the\n"
    "                     reply, time in ms, error, exit), then {\"summary\": ...}: count,\n"
    "                     failures, min / median / max time\n"
    "                     ports: one object per port, also its kind (usb, uart,\n"
    "                     virtual), USB ids, serial, interface, bus path, driver and\n"
    "                     type, the /dev/serial/by-id and by-path links; nothing opened\n"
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
    "Exit status (with --repeat, the highest of all queries):\n"
    "  0  all good\n"
    "  1  a battery voltage outside --min-volts / --max-volts\n"
    "  2  bad command line, a settings file that cannot be read, or no port named\n"
    "  3  the device did not answer, only in part, or with more bytes than a reply\n"
    "  4  the port could not be opened or used\n"
    "  5  any other failure (the output could not be written, say; ports: the system's\n"
    "     serial ports could not be read, the virtual ports are listed)\n"
    "  128+N  ended by signal N, with the port closed and the summary so far printed:\n"
    "         129 SIGHUP (the terminal went away), 130 Ctrl+C (SIGINT), 131 Ctrl+\\\n"
    "         (SIGQUIT), 143 SIGTERM; so for every signal that would kill the tool but\n"
    "         those of a crash (SIGSEGV, SIGABRT, ...) and SIGPIPE (exit status 5)\n";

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
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        throw EUsage(std::string(option) + ": " + Quoted(text) + " is no whole number from " +
                     std::to_string(least) + " to " + std::to_string(most));
    return value;
}

double Volts(std::string_view option, std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw EUsage(std::string(option) + ": " + Quoted(text) + " is no number of volts");
    return value;
}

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

std::optional<TQueryCommand> CommandNamed(std::string_view name) {
    if (name == "ports")
        return TQueryCommand::Ports;
    if (name == "battery")
        return TQueryCommand::Battery;
    if (name == "firmware")
        return TQueryCommand::Firmware;
    return std::nullopt;
}

class TArgs {
public:
    explicit TArgs(const std::vector<std::string>& args) : args_(args) {}
    bool Done() const { return at_ >= args_.size(); }
    const std::string& Next() { return args_[at_++]; }
    // The value of an option given as "--name VALUE" or "--name=VALUE".
    std::string ValueOf(const std::string& name, const std::optional<std::string>& inline_) {
        if (inline_)
            return *inline_;
        if (Done())
            throw EUsage(name + " needs a value");
        return Next();
    }

private:
    const std::vector<std::string>& args_;
    std::size_t at_ = 0;
};

void Check(const TQueryOptions& options) {
    const bool limits = options.MinVolts || options.MaxVolts;
    if (limits && options.Command != TQueryCommand::Battery)
        throw EUsage("--min-volts and --max-volts belong to the battery command");
    if (options.Lenient && options.Command != TQueryCommand::Battery)
        throw EUsage("--lenient belongs to the battery command");
    if (options.MinVolts && options.MaxVolts && *options.MinVolts > *options.MaxVolts)
        throw EUsage("--min-volts is above --max-volts");
    if (options.Command == TQueryCommand::Ports && (options.RepeatGiven || options.IntervalMs > 0))
        throw EUsage("--repeat and --interval belong to the battery and firmware commands");
}

}  // namespace

TQueryOptions ParseQueryCommandLine(const std::vector<std::string>& args) {
    TQueryOptions options;
    std::optional<TQueryCommand> command;
    TArgs in(args);
    while (!in.Done()) {
        const std::string arg = in.Next();
        if (arg == "-h" || arg == "--help") {
            options.Help = true;
            return options;
        }
        if (arg == "--version") {
            options.Version = true;
            return options;
        }
        if (!arg.starts_with("-")) {
            if (command)
                throw EUsage("one command only, got " + Quoted(arg) + " as well");
            command = CommandNamed(arg);
            if (!command)
                throw EUsage("unknown command " + Quoted(arg) + " (ports, battery, firmware)");
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inline_;
        if (const std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inline_ = arg.substr(equals + 1);
        }
        if (name == "--json" && !inline_) {
            options.Json = true;
        } else if (name == "--lenient" && !inline_) {
            options.Lenient = true;
        } else if (name == "--settings") {
            options.SettingsPath = in.ValueOf(name, inline_);
            if (options.SettingsPath->empty())
                throw EUsage("--settings needs a file name");
        } else if (name == "--port") {
            options.Overrides.Port = in.ValueOf(name, inline_);
            if (options.Overrides.Port->empty())
                throw EUsage("--port needs a port name");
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
            throw EUsage("unknown option " + Quoted(arg) + " (--help lists them)");
        }
    }
    if (!command)
        throw EUsage("no command given (ports, battery, firmware; --help for more)");
    options.Command = *command;
    Check(options);
    return options;
}

const char* QueryHelpText() {
    return kHelp;
}

}  // namespace ortavo::query
