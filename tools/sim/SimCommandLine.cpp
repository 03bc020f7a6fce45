/*
 * Turns the program's arguments into a SimCommandLine, or raises SimUsageError with a message for
 * the user. ParseSimCommandLine walks the arguments once from left to right, splits each into name
 * and value, and hands the value to a parser for its kind; bad input found here leaves through
 * Fail. When an option is repeated, the later value replaces the earlier one. Rules that involve
 * two options are checked after the loop, so the order in which they were given does not matter.
 */
#include "tools/sim/SimCommandLine.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace ortavo::sim {

namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw SimUsageError(message);
}

// The bounds are inclusive, and T must suit both from_chars and to_string. The whole text has to
// be consumed: "12x" stops at the x and fails, as do a leading blank, a plus sign and a value too
// large for T. With an unsigned T a minus sign is refused too, instead of wrapping round to a
// large number.
template <typename T>
T ParseNumber(std::string_view option, std::string_view text, T low, T high) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < low || value > high) {
        Fail(std::string(option) + ": '" + std::string(text) + "' is not a number from " +
             std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

// "0x200" gives 512. A bare "0x" is too short for the hexadecimal branch and falls through to the
// decimal parser, which stops at the x and refuses it.
unsigned long ParseRaw(std::string_view text) {
    // 0x... for hexadecimal, as the bytes are usually thought of.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long value = 0;
        const char* end = text.data() + text.size();
        // The prefix is skipped by hand because from_chars does not accept "0x", even in base 16.
        const auto [at, error] = std::from_chars(text.data() + 2, end, value, 16);
        if (error != std::errc() || at != end || value > 65535) {
            Fail("--raw: '" + std::string(text) + "' is not a number from 0 to 65535");
        }
        return value;
    }
    return ParseNumber<unsigned long>("--raw", text, 0, 65535);
}

// No range is checked here, so a negative number passes and is left to VoltsToRaw. from_chars also
// reads "inf" and "nan" as numbers, hence the isfinite test.
double ParseVolts(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || !std::isfinite(value)) {
        Fail("--volts: '" + std::string(text) + "' is not a number");
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Options that take a value.
constexpr std::string_view kValued[] = {"--raw",   "--volts",        "--fw",    "--mode",
                                        "--delay", "--hangup-after", "--extra", "--garbage",
                                        "--link",  "--log",          "--script"};

// Decides whether an argument is known and may consume the next one. A name in kValued also needs
// a branch in ParseSimCommandLine; without it the value would be taken and silently ignored.
bool TakesValue(std::string_view name) {
    for (const std::string_view valued : kValued) {
        if (valued == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Text that is empty or holds only separators gives an empty string, not an error.
std::string ParseHexBytes(std::string_view text) {
    std::string bytes;
    // The first digit of an unfinished pair, or -1 between pairs. For "0d", the 0 is kept here and
    // the d completes 0 * 16 + 13 = 13.
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == ':') {
            // A separator may stand between pairs but not inside one: "A A" is refused rather than
            // read as 0A 0A or AA.
            if (high >= 0) {
                Fail("'" + std::string(text) + "': hexadecimal bytes come in pairs of digits");
            }
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) {
            Fail("'" + std::string(text) + "' is not hexadecimal bytes");
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    // An odd number of digits, as in "AA 5", leaves one pending at the end.
    if (high >= 0) {
        Fail("'" + std::string(text) + "': hexadecimal bytes come in pairs of digits");
    }
    return bytes;
}

SimCommandLine ParseSimCommandLine(const std::vector<std::string>& args) {
    SimCommandLine result;
    SimOptions& options = result.options;
    bool rawGiven = false;
    bool voltsGiven = false;
    bool scriptGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Parsing goes on after this flag, so a bad argument later in the line still raises an
        // error.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        if (arg == "--version") {
            result.version = true;
            continue;
        }
        if (arg == "--register") {
            result.registerPort = true;
            continue;
        }
        std::string name(arg);
        std::optional<std::string> value;
        // Only the first "=" splits, so a value may contain more of them: "--link=a=b" gives the
        // path "a=b".
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            name = std::string(arg.substr(0, equals));
            value = std::string(arg.substr(equals + 1));
        }
        // Checked before a value is fetched, so a stray word or a flag written with "=", such as
        // "--help=1", is reported as unknown.
        if (!TakesValue(name)) {
            Fail("unknown option '" + std::string(arg) + "'");
        }
        // "--fw=" holds an empty value, which differs from no value at all, and does not take the
        // next argument.
        if (!value) {
            if (i + 1 >= args.size()) {
                Fail(name + " needs a value");
            }
            // The next argument is taken whatever it looks like, even if it starts with "--"; the
            // increment keeps the loop from reading it again as an option.
            value = args[++i];
        }
        if (name == "--raw") {
            // ParseRaw has already limited the value to 65535, so the cast loses nothing.
            options.batteryRaw = static_cast<std::uint16_t>(ParseRaw(*value));
            rawGiven = true;
        } else if (name == "--volts") {
            options.batteryRaw = VoltsToRaw(ParseVolts(*value));
            voltsGiven = true;
        } else if (name == "--fw") {
            options.firmwareReply = FirmwareLine(*value);
        } else if (name == "--mode") {
            const auto mode = SimModeFromName(*value);
            if (!mode) {
                Fail("--mode: unknown mode '" + *value + "'");
            }
            options.mode = *mode;
        } else if (name == "--delay") {
            options.delay =
                std::chrono::milliseconds{ParseNumber<int>("--delay", *value, 0, 60'000)};
        } else if (name == "--hangup-after") {
            // Starts at 1 because SimDevice takes 0 to mean that it does not hang up by count.
            options.hangUpAfter = ParseNumber<unsigned>("--hangup-after", *value, 1,
                                                        std::numeric_limits<unsigned>::max());
        } else if (name == "--extra") {
            options.extraBytes = ParseHexBytes(*value);
        } else if (name == "--garbage") {
            options.garbage = ParseHexBytes(*value);
        } else if (name == "--script") {
            options.script = ParseScript(*value);
            scriptGiven = true;
        } else if (name == "--link") {
            options.linkPath = *value;
        } else if (name == "--log") {
            options.logPath = *value;
        }
        // SimDevice treats an empty path as "not wanted", so without this check the option would
        // be dropped without a word.
        if (value->empty() && (name == "--link" || name == "--log")) {
            Fail(name + " needs a path");
        }
    }
    if (scriptGiven) {
        // An explicit "--mode normal" passes as well and is overridden just below.
        if (options.mode != SimMode::Normal && options.mode != SimMode::Script) {
            Fail("--script plays a mode of its own: leave out --mode " +
                 std::string(SimModeName(options.mode)));
        }
        options.mode = SimMode::Script;
    }
    // Both options write batteryRaw, so the later one would otherwise win unnoticed.
    if (rawGiven && voltsGiven) {
        Fail("--raw and --volts cannot be used together");
    }
    if (result.registerPort && !options.linkPath.empty()) {
        Fail("--register and --link cannot be used together");
    }
    return result;
}

// The raw string is printed as it stands, up to the first closing parenthesis followed directly by
// a double quote, so the text must not contain that pair. The limits and defaults quoted in it are
// plain text: a change to a bound in the parsers above has to be repeated here by hand.
std::string SimUsage() {
    return R"(Usage: ortavo-sim [OPTION]...
Plays an Ortavo device on a pseudo-terminal. Prints the terminal's path as the first line
of its output, then answers the commands 20 38 0D (battery) and 20 39 0D (firmware) until
a signal ends it: SIGTERM, SIGINT, SIGHUP, SIGQUIT or any other whose default action ends
a process, but for a crash's (SIGSEGV, SIGABRT, ...) and SIGPIPE, which it ignores; one it
was started with ignored (nohup) stays ignored. It removes its link before it ends.

  --raw N            battery value 0..65535 (or 0x0000..0xFFFF), sent low byte first
  --volts V          battery value for V volts: round(V * 1024 / 6), clamped (default 3.00)
  --fw TEXT          firmware reply TEXT followed by CR LF (default V1.2)
  --mode MODE        normal      answer every command (default)
                     silent      answer nothing
                     one-byte    send only the first battery byte
                     extra       send the --extra bytes after the battery reply
                     split       send every reply byte on its own, --delay apart
                     garbage     send the --garbage bytes (default 8 random bytes
                                 without CR or LF) instead of every reply
                     flood       from the first command on, send bytes without CR LF
                                 endlessly (6400 bytes per second)
                     slow        send every reply after --delay
                     script      answer as --script says
  --delay MS         delay of the split and slow modes, 0..60000 (default 100)
  --script SCRIPT    answer the commands in the order they come, one reply each, the
                     replies separated by ";": "-" sends none, "MS" the normal reply MS
                     milliseconds after the command, "MS:HEX" those bytes; chunks of
                     one reply separated by ",". Replies go out in order. Later commands
                     get their normal reply. Example: "-; 1300:11 11; 0:22, 1300:00"
  --hangup-after N   close the terminal when the Nth command arrives, without answering
                     it, and exit (clients see a hang-up)
  --extra HEX        bytes of the extra mode (default "AA 55")
  --garbage HEX      bytes of the garbage mode, e.g. "DE AD BE EF"
  --link PATH        make PATH a symbolic link to the terminal (replacing an old link;
                     removed on exit)
  --register         register the terminal as a virtual port: a link ortavo-sim-PID in
                     $XDG_RUNTIME_DIR/ortavo-check/ports (or /tmp/ortavo-check-UID/ports),
                     removed on exit; ortavo-check then lists it and offers it in "Setup"
  --log FILE         write every received (rx) and sent (tx) chunk to FILE with its time:
                     real time (UTC), monotonic seconds, direction, bytes in hexadecimal;
                     FILE must be a regular file (a FIFO or a device is refused)
  -h, --help         print this help and exit
  --version          print the version (and the build's commit) and exit

Prints the terminal's path as its first line once the device is ready, and with --link or
--register the link's path as the second.

Exit status: 128 + N when signal N ends it (143 SIGTERM, 130 SIGINT, 129 SIGHUP); 0 on
hang-up; 1 when the terminal, link or log cannot be set up; 2 for a bad command line.
)";
}

}  // namespace ortavo::sim
