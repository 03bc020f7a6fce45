// ortavo-query: the window's port listing and device queries for scripts and test benches.
// ortavo-query --help tells the commands, the options and the exit statuses.

#include "ClosingPeriod.h"
#include "Exception.h"
#include "PortList.h"
#include "ProgramPath.h"
#include "QueryLoop.h"
#include "QueryOptions.h"
#include "QueryReport.h"
#include "QueryResult.h"
#include "QuerySession.h"
#include "QuerySettings.h"
#include "SystemRegistry.h"
#include "ToolVersion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace ortavo::query {
namespace {

void PrintLine(std::FILE* to, const std::string& line) {
    std::fputs(line.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

int ListPortsCommand(const TQueryOptions& options) {
    for (const TListedPort& port : ListPorts(OpenSystemRegistry())) {
        if (options.Json)
            PrintLine(stdout, "{\"name\": " + JsonString(port.Name) +
                                  ", \"description\": " + JsonString(port.Description) + "}");
        else
            PrintLine(stdout, port.Name + '\t' + port.Description);
    }
    return kExitOk;
}

void Report(const TQueryOptions& options, const TQueryResult& result) {
    if (options.Json)
        PrintLine(stdout, JsonLine(result));
    else if (result.Value)
        PrintLine(stdout, Latin1ToUtf8(*result.Value));
    if (!result.Error.empty())
        PrintLine(stderr, result.Error);
}

int QueryCommand(const TQueryOptions& options) {
    // First of all: it blocks the end signals before the port's event thread exists.
    TQueryLoop loop;
    const std::string path = options.SettingsPath.value_or(DefaultSettingsPath(ProgramPath()));
    TQuerySession session(loop, QuerySettings(path, options.Overrides));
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
                                        ? session.Battery(limits)
                                        : session.Firmware();
        if (result.Exit == kExitInterrupted)
            break;
        summary.Add(result);
        exit = std::max(exit, static_cast<int>(result.Exit));
        Report(options, result);
    }
    interrupted = loop.Interrupted();

    try {
        session.Close();
    } catch (const Exception& error) {
        PrintLine(stderr, WithClosingPeriod(error.Message()));
        exit = std::max(exit, static_cast<int>(kExitPortFailed));
    }
    if (options.Json)
        PrintLine(stdout, summary.JsonLine(interrupted));
    else if (options.RepeatGiven || interrupted)
        PrintLine(stdout, summary.TextLine(interrupted));
    return interrupted ? kExitInterrupted : exit;
}

}  // namespace
}  // namespace ortavo::query

int main(int argc, char** argv) {
    using namespace ortavo::query;
    TQueryOptions options;
    try {
        options = ParseQueryCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& error) {
        std::fprintf(stderr, "ortavo-query: %s\n", error.what());
        return kExitUsage;
    }
    if (options.Help) {
        std::fputs(QueryHelpText(), stdout);
        return kExitOk;
    }
    if (options.Version) {
        PrintLine(stdout, ortavo::tools::VersionLine("ortavo-query"));
        return kExitOk;
    }
    int exit = kExitOtherFailure;
    try {
        exit = options.Command == TQueryCommand::Ports ? ListPortsCommand(options)
                                                       : QueryCommand(options);
    } catch (const ortavo::Exception& error) {
        PrintLine(stderr, ortavo::WithClosingPeriod(error.Message()));
    } catch (const std::exception& error) {
        PrintLine(stderr, ortavo::WithClosingPeriod(error.what()));
    }
    // A value that never reached the script is no success (a full disk, a closed pipe).
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Cannot write the output: %s\n", std::strerror(errno));
        exit = std::max(exit, static_cast<int>(kExitOtherFailure));
    }
    return exit;
}
