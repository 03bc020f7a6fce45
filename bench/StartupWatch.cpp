// Start-up time to the window being mapped, and peak memory, of a program and of its floor
// in turn on the X display in DISPLAY (Xvfb in bench/run). Watches the root window for
// MapNotify, starts the program, stops it half a second after its window came up and reads
// its peak resident memory from wait4. The goals set the program against its floor: start-up
// at most 1.1 times the floor's, peak memory at most 4 MiB above it.
//
//   bench_startup RUNS NAME -- COMMAND... -- FLOOR_NAME -- FLOOR_COMMAND...

#include "bench/Goals.h"
#include "bench/Summary.h"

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

constexpr double kStartupGoal = 1.1;  // times the floor's
constexpr double kMemoryGoalMiB = 4;  // above the floor's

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
    std::vector<Program> programs = Parse(argc, argv);
    if (argc < 4 || programs.size() != 2) {
        std::fprintf(stderr,
                     "usage: bench_startup RUNS NAME -- COMMAND... -- FLOOR_NAME -- "
                     "FLOOR_COMMAND...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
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
    const Program& ours = programs[0];
    const Program& floor = programs[1];
    // Round by round, so that both sides of each figure saw the same machine.
    char detail[96], value[32], goal[32];
    std::snprintf(detail, sizeof detail, "medians %.3f / %.3f s", Summary::Of(ours.startupS).median,
                  Summary::Of(floor.startupS).median);
    ortavo::bench::PrintRatioGoal("Start-up to window mapped",
                                  ortavo::bench::PerRound(ours.startupS, floor.startupS),
                                  kStartupGoal, detail);
    std::vector<double> above;
    for (std::size_t i = 0; i < ours.peakMiB.size() && i < floor.peakMiB.size(); ++i)
        above.push_back(ours.peakMiB[i] - floor.peakMiB[i]);
    const double median = Summary::Of(above).median;
    std::snprintf(value, sizeof value, "%+.1f MiB", median);
    std::snprintf(goal, sizeof goal, "<= +%g MiB", kMemoryGoalMiB);
    std::snprintf(detail, sizeof detail, "over the floor; medians %.1f / %.1f MiB",
                  Summary::Of(ours.peakMiB).median, Summary::Of(floor.peakMiB).median);
    ortavo::bench::PrintGoal("Peak RSS", value, ortavo::bench::Spread(above, 1), goal,
                             median <= kMemoryGoalMiB, detail);
    XCloseDisplay(display);
    return 0;
}
