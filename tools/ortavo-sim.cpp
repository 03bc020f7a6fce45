// ortavo-sim: the device simulator as a program, for scripts and for trying the GUI by hand.

#include "tools/sim/SimCommandLine.h"
#include "tools/sim/SimDevice.h"
#include "base/StandardDescriptors.h"
#include "base/posix/EndSignalSet.h"
#include "tools/version/ToolVersion.h"
#include "registry/posix/VirtualPorts.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ortavo::sim::SimCommandLine;
using ortavo::sim::SimDevice;

constexpr int kExitSetupFailed = 1;
constexpr int kExitUsage = 2;

// Blocks until an end signal arrives or the device has hung up, and tells which: the
// signal's number, or 0 for the hang-up. The end signals are blocked in every thread and
// taken from a signalfd, so nothing runs in a signal handler and nothing wakes while the
// line is idle.
int WaitForEnd(int signals, int hungUp) {
    pollfd fds[2] = {{signals, POLLIN, 0}, {hungUp, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        signalfd_siginfo info;
        if ((fds[0].revents & POLLIN) &&
            read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            return static_cast<int>(info.ssi_signo);
        if (fds[1].revents & POLLIN)
            return 0;
    }
}

// The link that registers the terminal as a virtual port, named after this process so that
// several simulators can run side by side.
std::string RegisteredLink() {
    const std::filesystem::path folder = ortavo::VirtualPortsFolder();
    ortavo::MakeVirtualPortsFolder(folder);
    return (folder / ("ortavo-sim-" + std::to_string(getpid()))).string();
}

int Run(SimCommandLine commandLine) {
    // Every signal that would end the process without a word, so that the link and the
    // terminal go with it whichever one comes; one that the simulator was started with
    // ignored (nohup's SIGHUP) stays ignored. Before the worker thread exists, so that it
    // inherits the mask.
    const sigset_t set = ortavo::EndSignalsAtDefault();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int signals = signalfd(-1, &set, SFD_CLOEXEC);
    const int hungUp = eventfd(0, EFD_CLOEXEC);
    if (signals < 0 || hungUp < 0) {
        std::perror("ortavo-sim: signalfd/eventfd");
        return kExitSetupFailed;
    }

    try {
        if (commandLine.registerPort) {
            commandLine.options.linkPath = RegisteredLink();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ortavo-sim: %s\n", error.what());
        return kExitSetupFailed;
    }

    SimDevice device(commandLine.options);
    device.SetOnHangUp([hungUp] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(hungUp, &one, sizeof one);
    });
    try {
        device.Start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ortavo-sim: %s\n", error.what());
        return kExitSetupFailed;
    }
    // The link, made by now, on a line of its own: a script that registers the terminal reads
    // where it went instead of working out the virtual ports folder again.
    std::printf("%s\n", device.SlavePath().c_str());
    if (!commandLine.options.linkPath.empty())
        std::printf("%s\n", commandLine.options.linkPath.c_str());
    std::fflush(stdout);

    const int endSignal = WaitForEnd(signals, hungUp);
    device.Stop();
    close(signals);
    close(hungUp);
    // As a shell reports a process that the signal killed, and as ortavo-query ends.
    return endSignal == 0 ? 0 : 128 + endSignal;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: the terminal's master on 1 would get the lines that tell
    // its path.
    ortavo::FillClosedStandardDescriptors("ortavo-sim", kExitSetupFailed);
    // Its one source here is the lines on standard output to a reader that has gone: the
    // device goes on playing, and the signal stays out of the end signals.
    signal(SIGPIPE, SIG_IGN);
    SimCommandLine commandLine;
    try {
        commandLine =
            ortavo::sim::ParseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ortavo::sim::SimUsageError& error) {
        std::fprintf(stderr, "ortavo-sim: %s\nTry 'ortavo-sim --help'.\n", error.what());
        return kExitUsage;
    }
    if (commandLine.help) {
        std::fputs(ortavo::sim::SimUsage().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("%s\n", ortavo::tools::VersionLine("ortavo-sim").c_str());
        return 0;
    }
    return Run(commandLine);
}
