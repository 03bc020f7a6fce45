// The battery query with stray bytes waiting in the receive buffer when it starts: its
// purges must make the time independent of how many. A pseudo-terminal holds only about
// 12 KiB towards an open port (4095 bytes of them readable), so 64 KiB cannot wait on one:
// the largest case here fills it.

#include "bench/BenchSetup.h"
#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "bench/Summary.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace ortavo::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct StrayCase {
    const char* name;
    std::size_t bytes;
    PeerFigures figures;
};

void Round(BenchSetup& s, StrayCase& c) {
    TComPort port(s.handOver);
    port.SetPort(s.device.SlavePath());
    port.Open();
    std::vector<double> round;
    for (int q = 0; q < s.queries; ++q) {
        if (c.bytes > 0) {
            s.device.Inject(std::string(c.bytes, 's'));
            port.WaitForReceived(static_cast<int>(std::min<std::size_t>(c.bytes, 4095)),
                                 std::chrono::milliseconds(1000));
        }
        const auto t0 = Clock::now();
        const double volts = QueryBatteryVoltage(port);
        round.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        c.figures.wrong += volts != 3.0;
        QCoreApplication::processEvents();
    }
    port.Close();
    c.figures.latencyMs.insert(c.figures.latencyMs.end(), round.begin(), round.end());
}

}  // namespace

void RunStrayBytes(BenchSetup& s) {
    StrayCase cases[] = {{"none", 0, {}},
                         {"1 KiB", 1024, {}},
                         {"4 KiB (all readable)", 4095, {}},
                         {"12 KiB (pty full)", 12 * 1024, {}}};
    for (int r = 0; r < s.rounds; ++r)
        for (auto& c : cases)
            Round(s, c);
    std::printf("\nBattery query with stray bytes waiting, %d rounds x %d queries, interleaved\n",
                s.rounds, s.queries);
    std::printf("  %-24s %s\n", "", "latency ms min/median/max");
    for (const auto& c : cases)
        std::printf(
            "  %-24s %s%s\n", c.name, Summary::Of(c.figures.latencyMs).Text(3).c_str(),
            c.figures.wrong ? ("  " + std::to_string(c.figures.wrong) + " wrong").c_str() : "");
}

}  // namespace ortavo::bench
