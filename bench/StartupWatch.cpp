// Start-up time to the window being mapped, and peak memory, of programs in turn on
// the X display in DISPLAY (Xvfb in bench/run). Watches the root window for MapNotify,
// starts the program, stops it half a second after its window came up and reads its peak
// resident memory from wait4.
//
//   bench_startup RUNS NAME_A -- COMMAND_A... [-- NAME_B -- COMMAND_B...]...

#include "Summary.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ortavo::bench::Summary;
using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> startupS, peakMiB;
};

pid_t Start(const Program& p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : p.argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Waits up to timeout for the first top-level window to be mapped.
bool WaitForMap(Display* display, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(left.count()));
    }
}

void RunOnce(Display* display, Program& p) {
    XSync(display, True);  // forget earlier events
    const auto t0 = Clock::now();
    const pid_t pid = Start(p);
    const bool mapped = WaitForMap(display, std::chrono::seconds(10));
    const double startup = std::chrono::duration<double>(Clock::now() - t0).count();
    ::usleep(500000);  // let it paint and settle before its peak is read
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!mapped) {
        std::fprintf(stderr, "%s: no window within 10 s\n", p.name.c_str());
        return;
    }
    p.startupS.push_back(startup);
    p.peakMiB.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
}

std::vector<Program> Parse(int argc, char** argv) {
    std::vector<Program> programs;
    for (int i = 2; i < argc; ++i) {
        Program p;
        p.name = argv[i++];
        if (i < argc && std::string(argv[i]) == "--")
            ++i;
        for (; i < argc && std::string(argv[i]) != "--"; ++i)
            p.argv.push_back(argv[i]);
        programs.push_back(p);
    }
    return programs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: bench_startup RUNS NAME -- COMMAND... [-- NAME -- COMMAND...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<Program> programs = Parse(argc, argv);
    const int runs = std::stoi(argv[1]);
    for (auto& p : programs)
        RunOnce(display, p);  // warm-up, not counted
    for (auto& p : programs) {
        p.startupS.clear();
        p.peakMiB.clear();
    }
    for (int r = 0; r < runs; ++r)
        for (auto& p : programs)
            RunOnce(display, p);

    std::printf("\nStart-up to window mapped and peak memory, %d runs each, interleaved (Xvfb)\n",
                runs);
    std::printf("  %-24s %-28s %s\n", "", "start-up s min/median/max",
                "peak RSS MiB min/median/max");
    for (const auto& p : programs)
        std::printf("  %-24s %-28s %s\n", p.name.c_str(), Summary::Of(p.startupS).Text(3).c_str(),
                    Summary::Of(p.peakMiB).Text(1).c_str());
    // The first program against each of the others.
    for (std::size_t i = 1; i < programs.size(); ++i) {
        const double a = Summary::Of(programs[0].startupS).median;
        const double b = Summary::Of(programs[i].startupS).median;
        const double ra = Summary::Of(programs[0].peakMiB).median;
        const double rb = Summary::Of(programs[i].peakMiB).median;
        std::printf("  %s / %s: start-up x%.2f, peak RSS %+.1f MiB (medians)\n",
                    programs[0].name.c_str(), programs[i].name.c_str(), a / b, ra - rb);
    }
    XCloseDisplay(display);
    return 0;
}
