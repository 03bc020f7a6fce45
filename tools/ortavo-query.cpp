// ortavo-query: the window's port listing and device queries for scripts and test benches.
// ortavo-query --help tells the commands, the options and the exit statuses.

#include "base/ClosingPeriod.h"
#include "base/Exception.h"
#include "tools/query/PortList.h"
#include "tools/query/ProcessSetUp.h"
#include "base/ProgramPath.h"
#include "tools/query/QueryOptions.h"
#include "tools/query/QueryOutput.h"
#include "tools/query/QueryReport.h"
#include "tools/query/QueryResult.h"
#include "tools/query/QuerySettings.h"
#include "tools/query/RackRun.h"
#include "tools/query/Slot.h"
#include "registry/SystemRegistry.h"
#include "tools/version/ToolVersion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace ortavo::query {
namespace {

// All three try blocks in main end here on EUsage, so a usage error gives the same status whether
// parsing, the choice of slots or the run itself finds it.
int UsageFailure(const EUsage& error) {
    std::fprintf(stderr, "ortavo-query: %s\n", error.what());
    return kExitUsage;
}

int ListPortsCommand(const TQueryOptions& options) {
    const TPortList list = ListPorts(OpenSystemRegistry());
    for (const TListedPort& port : list.Ports) {
        // The port's identity is looked up for JSON only; the plain form is name, tab,
        // description.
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
    // Stays empty for the port listing, which therefore never looks for the settings path.
    std::vector<TSlot> slots;
    try {
        if (options.Command != TQueryCommand::Ports)
            slots = SlotsOf(options, DefaultSettingsPath(ortavo::ProgramPath()));
    } catch (const EUsage& error) {
        return UsageFailure(error);
    }
    // The two handlers below that print an error leave this value alone, so a run that throws ends
    // with the failure status.
    int exit = kExitOtherFailure;
    try {
        exit = options.Command == TQueryCommand::Ports ? ListPortsCommand(options)
                                                       : RunSlots(options, slots);
    } catch (const EUsage& error) {
        // Handlers are tried in order: this one stands first so that no broader one can take a
        // usage error and lose its status.
        return UsageFailure(error);
    } catch (const ortavo::Exception& error) {
        PrintError(ortavo::WithClosingPeriod(error.Message()));
    } catch (const std::exception& error) {
        PrintError(ortavo::WithClosingPeriod(error.what()));
    }
    // Buffered output may fail only when it is flushed, and ferror also tells of an earlier failed
    // write. An error already kept is not replaced. EIO stands in when errno is 0, since 0 would
    // read as no error just below.
    if (OutputError() == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        SetOutputError(errno != 0 ? errno : EIO);
    if (OutputError() != 0) {
        std::fprintf(stderr, "ortavo-query: Cannot write the output: %s\n",
                     std::strerror(OutputError()));
        // Lost output raises a lower status to this one, while a higher status from the run
        // stands.
        exit = std::max(exit, static_cast<int>(kExitOtherFailure));
    }
    return exit;
}
