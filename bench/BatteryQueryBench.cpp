// The battery query's own costs against the simulated device on a pseudo-terminal: how close
// the settling pause ends to its deadline (beside a plain relative sleep), the query's
// latency, the CPU it takes on our threads, and how often the port's event thread wakes and
// hands over for it. The main thread runs the hand-overs after each query, as the program's
// message loop does. With PORT it asks a device there (ortavo-sim in a process of its own)
// instead of one in this process, which is how bench/run counts the system calls per query
// under `strace -f -c`: every thread of this process is then ours.
//
// Usage: bench_battery_query [queries [PORT]]

#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "link/HandOver.h"
#include "link/Pause.h"
#include "tools/sim/SimDevice.h"
#include "bench/Summary.h"
#include "bench/ThreadCpu.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace ortavo::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPause = std::chrono::milliseconds(50);

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class CountingWaker : public IHandOverWaker {
public:
    void WakeMainThread() override { ++wakes; }
    std::atomic<int> wakes{0};
};

// How often a thread of this process has gone to sleep: each of its wake-ups ends one.
long long Sleeps(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string key;
    long long value = 0;
    while (in >> key) {
        if (key == "voluntary_ctxt_switches:" && in >> value)
            return value;
    }
    return -1;
}

void PrintPauseOvershoot(int rounds) {
    std::vector<double> pause, sleep;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        Pause(kPause);
        pause.push_back(MsBetween(start + kPause, Clock::now()));
        start = Clock::now();
        std::this_thread::sleep_for(kPause);
        sleep.push_back(MsBetween(start + kPause, Clock::now()));
    }
    std::printf("50 ms pause, %d of each, interleaved: ms past the deadline, min / median / max\n",
                rounds);
    std::printf("  Pause (absolute, small slack)  %s\n", Summary::Of(pause).Text(4).c_str());
    std::printf("  std::this_thread::sleep_for    %s\n", Summary::Of(sleep).Text(4).c_str());
}

void PrintBatteryQuery(int queries, const std::string& portName) {
    std::optional<sim::SimDevice> device;
    if (portName.empty()) {
        device.emplace();
        device->Start();
    }
    CountingWaker waker;
    THandOver handOver(&waker);
    TComPort port(handOver);
    port.SetPort(portName.empty() ? device->SlavePath() : portName);

    ThreadCpu cpu;
    const std::set<int> before = ThreadCpu::ThreadIds();
    port.Open();
    int eventThread = -1;
    for (const int tid : ThreadCpu::ThreadIds()) {
        if (!before.count(tid))
            eventThread = tid;
        else if (tid != static_cast<int>(gettid()))
            cpu.Exclude(tid);  // the simulated device's threads are not ours
    }

    QueryBatteryVoltage(port);  // warm-up
    handOver.Drain();
    std::vector<double> latency;
    int wrong = 0;
    int handedOver = 0;
    const int wakesBefore = waker.wakes;
    const long long sleepsBefore = Sleeps(eventThread);
    const auto cpuBefore = cpu.Sample();
    for (int q = 0; q < queries; ++q) {
        const auto start = Clock::now();
        wrong += QueryBatteryVoltage(port) != 3.0;
        latency.push_back(MsBetween(start, Clock::now()));
        handedOver += handOver.Drain();
    }
    const double cpuMs = ThreadCpu::Milliseconds(cpuBefore, cpu.Sample());
    const long long sleeps = Sleeps(eventThread) - sleepsBefore;
    const int wakes = waker.wakes - wakesBefore;
    port.Close();

    std::printf("\nBattery query, %d queries against the simulated device\n", queries);
    std::printf("  latency ms min / median / max    %s%s\n", Summary::Of(latency).Text(3).c_str(),
                wrong ? ("  (" + std::to_string(wrong) + " wrong answers)").c_str() : "");
    std::printf("  CPU per query, our threads      %.3f ms\n", cpuMs / queries);
    std::printf("  event thread wake-ups per query %.2f\n", static_cast<double>(sleeps) / queries);
    std::printf("  hand-overs per query            %.2f (main thread woken %.2f times)\n",
                static_cast<double>(handedOver) / queries, static_cast<double>(wakes) / queries);
}

}  // namespace
}  // namespace ortavo::bench

int main(int argc, char** argv) {
    const int queries = argc > 1 ? std::atoi(argv[1]) : 200;
    ortavo::bench::PrintPauseOvershoot(40);
    ortavo::bench::PrintBatteryQuery(queries > 0 ? queries : 200, argc > 2 ? argv[2] : "");
    return 0;
}
