#pragma once
// What one query found out, and the exit status it stands for.

#include <cstddef>
#include <optional>
#include <string>

namespace ortavo::query {

// The exit statuses, in rising order of weight: a run exits with the weightiest of its queries.
// A run that an end signal ended exits with 128 + the signal's number instead.
enum TExitCode : int {
    kExitOk = 0,
    kExitOutOfLimits = 1,
    kExitUsage = 2,
    kExitNoAnswer = 3,
    kExitPortFailed = 4,
    kExitOtherFailure = 5,
    // A query cut short by an end signal; the run exits with 128 + the signal's number
    // (130 for Ctrl+C).
    kExitInterrupted = 130,
};

// A reply's bytes that a result keeps: a device that floods the line (a wrong baud rate, a
// stream mode) sends megabytes in a query's time-out, and the error line, the JSON, the CSV row
// and the JUnit message all carry these bytes.
inline constexpr std::size_t kRawKept = 256;

struct TQueryResult {
    std::string Command;               // "battery" or "firmware"
    std::optional<std::string> Value;  // as the window shows it; none when the query failed
    std::optional<double> Volts;       // battery only
    std::string Raw;                   // the reply bytes as received, the first kRawKept
    std::size_t RawBeyond = 0;         // bytes that came after those in Raw: counted, not kept
    std::string Extra;                 // battery: bytes that came right behind the reply
    double Ms = 0;                     // from the query's start to its value or failure
    std::string Error;                 // the one line for stderr; empty when all is good
    TExitCode Exit = kExitOk;
};

}  // namespace ortavo::query
