/*
 * Lists this process's threads through /proc, reads the run time of those not excluded, and turns
 * two such readings into the CPU milliseconds spent between them.
 */
#include "bench/ThreadCpu.h"

#include <filesystem>
#include <fstream>

namespace ortavo::bench {

std::set<int> ThreadCpu::ThreadIds() {
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stoi(entry.path().filename().string()));
    return ids;
}

std::map<int, long long> ThreadCpu::Sample() const {
    std::map<int, long long> times;
    for (const int tid : ThreadIds()) {
        if (excluded_.count(tid))
            continue;
        // First field: nanoseconds spent on a CPU.
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
        long long ns = 0;
        // A thread that ended after the listing yields no number and is left out, not recorded as
        // zero.
        if (in >> ns)
            times[tid] = ns;
    }
    return times;
}

double ThreadCpu::Milliseconds(const std::map<int, long long>& before,
                               const std::map<int, long long>& after) {
    long long ns = 0;
    for (const auto& [tid, t] : after) {
        const auto was = before.find(tid);
        // A thread missing from the first sample counts from zero: 5,000,000 to 8,000,000 ns plus
        // a newcomer's 1,000,000 gives 4.0 ms.
        ns += t - (was == before.end() ? 0 : was->second);
    }
    return static_cast<double>(ns) / 1e6;
}

}  // namespace ortavo::bench
