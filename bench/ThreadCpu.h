#pragma once
// CPU time of this process's threads, to the nanosecond, from /proc/self/task/*/schedstat,
// so that a benchmark can leave out a thread that is not under test (the simulated device
// that runs in the same process).

#include <map>
#include <set>
#include <string>

namespace ortavo::bench {

class ThreadCpu {
public:
    // Threads that are never counted, by thread id.
    void Exclude(int tid) { excluded_.insert(tid); }
    // Every thread that exists now.
    static std::set<int> ThreadIds();

    // The CPU time of the counted threads, in nanoseconds, per thread id.
    std::map<int, long long> Sample() const;
    // What the counted threads used between two samples; threads that ended in between are
    // missing from the second and counted up to the first only.
    static double Milliseconds(const std::map<int, long long>& before,
                               const std::map<int, long long>& after);

private:
    std::set<int> excluded_;
};

}  // namespace ortavo::bench
