#pragma once
// A figure beside its goal, set against its floor: the peer that does the same work with
// nothing but plain system calls (bench/plain_peer.c), or for the window the smallest Qt
// window with one label (bench/LabelWindow.cpp). Each goal is one line that opens with
// "goal:", so that bench/run can gather them all at the end of its run. Beside the figure
// stands its spread: the minimum, median and maximum of the rounds it is the median of, and
// how many there were, so that a figure that crosses its goal from round to round says so.

#include "bench/Summary.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ortavo::bench {

// "min / median / max of N" of the rounds, or "-" for a figure not taken round by round.
inline std::string Spread(const std::vector<double>& rounds, int decimals) {
    if (rounds.empty())
        return "-";
    return Summary::Of(rounds).Text(decimals) + " of " + std::to_string(rounds.size());
}

inline void PrintGoal(const char* figure, const std::string& value, const std::string& spread,
                      const std::string& goal, bool met, const std::string& detail) {
    std::printf("goal: %-28s %-10s rounds %-30s goal %-10s %-6s %s\n", figure, value.c_str(),
                spread.c_str(), goal.c_str(), met ? "met" : "MISSED", detail.c_str());
}

// perRound: ours over the floor, round by round; the figure is their median. atMost: the
// goal's upper bound for it.
inline void PrintRatioGoal(const char* figure, const std::vector<double>& perRound, double atMost,
                           const std::string& detail) {
    const double median = Summary::Of(perRound).median;
    char value[32], goal[32];
    std::snprintf(value, sizeof value, "x%.4f", median);
    std::snprintf(goal, sizeof goal, "<= x%g", atMost);
    PrintGoal(figure, value, Spread(perRound, 4), goal, median <= atMost, detail);
}

// a[i] / b[i], round by round, so that both sides of each ratio saw the same machine.
inline std::vector<double> PerRound(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

}  // namespace ortavo::bench
