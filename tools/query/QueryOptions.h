#pragma once
// ortavo-query's command line: the subcommand, where the port settings come from and what
// overrides them, how often to ask, and how to report.

#include "link/ComTypes.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ortavo::query {

enum class TQueryCommand { Ports, Battery, Firmware };

// Each field set on the command line replaces the settings file's value.
struct TSettingsOverrides {
    std::optional<std::string> Port;
    std::optional<TBaudRate> BaudRate;
    std::optional<int> CustomBaudRate;  // a --baud number that is none of the table's rates
    std::optional<TDataBits> DataBits;
    std::optional<TParityBits> Parity;
    std::optional<TStopBits> StopBits;
    std::optional<TFlowControl> FlowControl;
};

inline constexpr int kDefaultSettleMs = 250;

struct TQueryOptions {
    bool Help = false;
    bool Version = false;
    TQueryCommand Command = TQueryCommand::Battery;  // the first of Commands
    // What each port is asked, in this order: battery before firmware.
    std::vector<TQueryCommand> Commands{TQueryCommand::Battery};
    std::optional<std::string> SettingsPath;  // none: ortavo-check.INI beside the program, if any
    TSettingsOverrides Overrides;             // Port: the last --port
    std::vector<std::string> Ports;           // every --port, in the order given
    std::optional<std::string> RackPath;      // a slot per section, instead of --port/--settings
    std::optional<std::string> JUnitPath;
    std::optional<std::string> CsvPath;
    std::optional<double> WaitSeconds;  // how long a port that is not there is waited for
    int SettleMs = kDefaultSettleMs;    // after a port that was waited for appeared
    bool SettleGiven = false;
    int Repeat = 1;
    bool RepeatGiven = false;
    int IntervalMs = 0;
    bool Json = false;
    std::optional<double> MinVolts;
    std::optional<double> MaxVolts;
    // Battery: bytes right behind the reply do not fail the query.
    bool Lenient = false;
};

// A command line that cannot be run; what() is the one line to show.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// args without the program name. Raises EUsage.
TQueryOptions ParseQueryCommandLine(const std::vector<std::string>& args);

// The text --help prints.
const char* QueryHelpText();

}  // namespace ortavo::query
