// ortavo-query: the window's port listing and device queries for scripts and test benches.
// ortavo-query --help tells the commands, the options and the exit statuses.

#include "ClosingPeriod.h"
#include "EComPort.h"
#include "Exception.h"
#include "PortErrorText.h"
#include "PortList.h"
#include "ProgramPath.h"
#include "QueryLoop.h"
#include "QueryOptions.h"
#include "QueryReport.h"
#include "QueryResult.h"
#include "QuerySession.h"
#include "QuerySettings.h"
#include "StandardDescriptors.h"
#include "SystemRegistry.h"
#include "ToolVersion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace ortavo::query {
namespace {

// The first failure to write the standard output, as errno told it; 0 while all went out.
// A value that never reached the script is no success (a full disk, a closed pipe), and once
// the reader has gone no later query is worth asking.
int outputError = 0;

void PrintLine(std::FILE* to, const std::string& line) {
    const bool written =
        std::fputs(line.c_str(), to) >= 0 && std::fputc('\n', to) != EOF && std::fflush(to) == 0;
    if (!written && to == stdout && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
}

// Every line on the error output says whose it is, as a shell's and every tool's does.
void PrintError(const std::string& line) {
    PrintLine(stderr, "ortavo-query: " + line);
}

int UsageFailure(const EUsage& error) {
    std::fprintf(stderr, "ortavo-query: %s\n", error.what());
    return kExitUsage;
}

// As a shell reports a process that the signal killed: 130 for Ctrl+C, 143 for SIGTERM.
int ExitForSignal(int signal) {
    return 128 + signal;
}

int ListPortsCommand(const TQueryOptions& options) {
    const TPortList list = ListPorts(OpenSystemRegistry());
    for (const TListedPort& port : list.Ports) {
        if (options.Json)
            PrintLine(stdout, PortJsonLine(port, PortIdentityOf(port.Name)));
        else
            PrintLine(stdout, port.Name + '\t' + port.Description);
    }
    // What could be read is listed, but an incomplete list is no success.
    if (list.Unread.empty())
        return kExitOk;
    PrintError(UnreadPortsText(list.Unread));
    return kExitOtherFailure;
}

void Report(const TQueryOptions& options, const TQueryResult& result) {
    if (options.Json)
        PrintLine(stdout, JsonLine(result));
    else if (result.Value)
        PrintLine(stdout, PlainText(*result.Value));
    if (!result.Error.empty())
        PrintError(result.Error);
}

// The plain output is the values alone, one a line, for a script to read; the summary is
// for the one who watches, like the error lines. JSON tells it by its key, last.
void PrintSummary(const TQueryOptions& options, const TQuerySummary& summary, bool interrupted) {
    if (options.Json)
        PrintLine(stdout, summary.JsonLine(interrupted));
    else if (options.RepeatGiven || interrupted)
        PrintError(summary.TextLine(interrupted));
}

// Raises EUsage when the settings name no port or their file cannot be read.
TPortSettings SettingsOf(const TQueryOptions& options) {
    const auto file = SettingsFileToRead(options.SettingsPath, DefaultSettingsPath(ProgramPath()));
    return QuerySettings(file, options.Overrides);
}

int QueryCommand(const TQueryOptions& options, const TPortSettings& settings) {
    // First of all: it blocks the end signals before the port's event thread exists.
    TQueryLoop loop;
    TQuerySession session(loop, settings);
    const TVoltLimits limits{options.MinVolts, options.MaxVolts};

    TQuerySummary summary;
    int exit = kExitOk;
    bool interrupted = false;
    for (int i = 0; i < options.Repeat && !interrupted; ++i) {
        if (i > 0 && options.IntervalMs > 0) {
            const auto next =
                TQueryLoop::Clock::now() + std::chrono::milliseconds(options.IntervalMs);
            if (!loop.Pause(next))
                break;
        }
        if (loop.Interrupted())
            break;
        const TQueryResult result = options.Command == TQueryCommand::Battery
                                        ? session.Battery(limits, options.Lenient)
                                        : session.Firmware();
        if (result.Exit == kExitInterrupted)
            break;
        summary.Add(result);
        exit = std::max(exit, static_cast<int>(result.Exit));
        Report(options, result);
        if (outputError != 0)
            break;
    }
    interrupted = loop.Interrupted();

    try {
        session.Close();
    } catch (const EComPort& error) {
        PrintError(PortErrorText(error, settings.Port));
        exit = std::max(exit, static_cast<int>(kExitPortFailed));
    } catch (const Exception& error) {
        PrintError(WithClosingPeriod(error.Message()));
        exit = std::max(exit, static_cast<int>(kExitPortFailed));
    }
    // After an output failure the summary would count values that the reader never got; main
    // tells why.
    if (outputError == 0)
        PrintSummary(options, summary, interrupted);
    return interrupted ? ExitForSignal(loop.EndSignal()) : exit;
}

}  // namespace
}  // namespace ortavo::query

int main(int argc, char** argv) {
    using namespace ortavo::query;
    // Before anything is opened: the port or the wake-up descriptor on 1 or 2 would get the
    // output's lines.
    ortavo::FillClosedStandardDescriptors("ortavo-query", kExitOtherFailure);
    // A reader that has gone (`| head -1`) is an output failure like any other, told and
    // answered with the port closed, rather than an end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    TQueryOptions options;
    try {
        options = ParseQueryCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& error) {
        return UsageFailure(error);
    }
    if (options.Help) {
        std::fputs(QueryHelpText(), stdout);
        return kExitOk;
    }
    if (options.Version) {
        PrintLine(stdout, ortavo::tools::VersionLine("ortavo-query"));
        return kExitOk;
    }
    ortavo::TPortSettings settings;
    try {
        if (options.Command != TQueryCommand::Ports)
            settings = SettingsOf(options);
    } catch (const EUsage& error) {
        return UsageFailure(error);
    }
    int exit = kExitOtherFailure;
    try {
        exit = options.Command == TQueryCommand::Ports ? ListPortsCommand(options)
                                                       : QueryCommand(options, settings);
    } catch (const ortavo::Exception& error) {
        PrintError(ortavo::WithClosingPeriod(error.Message()));
    } catch (const std::exception& error) {
        PrintError(ortavo::WithClosingPeriod(error.what()));
    }
    if (outputError == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        outputError = errno != 0 ? errno : EIO;
    if (outputError != 0) {
        std::fprintf(stderr, "ortavo-query: Cannot write the output: %s\n",
                     std::strerror(outputError));
        exit = std::max(exit, static_cast<int>(kExitOtherFailure));
    }
    return exit;
}
