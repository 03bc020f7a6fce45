// ortavo-query: the window's port listing and device queries for scripts and test benches.
// ortavo-query --help tells the commands, the options and the exit statuses.

#include "ClosingPeriod.h"
#include "Exception.h"
#include "PortList.h"
#include "ProcessSetUp.h"
#include "ProgramPath.h"
#include "QueryOptions.h"
#include "QueryOutput.h"
#include "QueryReport.h"
#include "QueryResult.h"
#include "QuerySettings.h"
#include "RackRun.h"
#include "Slot.h"
#include "SystemRegistry.h"
#include "ToolVersion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace ortavo::query {
namespace {

int UsageFailure(const EUsage& error) {
    std::fprintf(stderr, "ortavo-query: %s\n", error.what());
    return kExitUsage;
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

}  // namespace
}  // namespace ortavo::query

int main(int argc, char** argv) {
    using namespace ortavo::query;
    // Before anything is opened.
    SetUpQueryProcess();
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
    std::vector<TSlot> slots;
    try {
        if (options.Command != TQueryCommand::Ports)
            slots = SlotsOf(options, DefaultSettingsPath(ortavo::ProgramPath()));
    } catch (const EUsage& error) {
        return UsageFailure(error);
    }
    int exit = kExitOtherFailure;
    try {
        exit = options.Command == TQueryCommand::Ports ? ListPortsCommand(options)
                                                       : RunSlots(options, slots);
    } catch (const EUsage& error) {
        return UsageFailure(error);
    } catch (const ortavo::Exception& error) {
        PrintError(ortavo::WithClosingPeriod(error.Message()));
    } catch (const std::exception& error) {
        PrintError(ortavo::WithClosingPeriod(error.what()));
    }
    if (OutputError() == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        SetOutputError(errno != 0 ? errno : EIO);
    if (OutputError() != 0) {
        std::fprintf(stderr, "ortavo-query: Cannot write the output: %s\n",
                     std::strerror(OutputError()));
        exit = std::max(exit, static_cast<int>(kExitOtherFailure));
    }
    return exit;
}
