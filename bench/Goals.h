#pragma once
// A figure beside its goal, set against its floor: the peer that does the same work with
// nothing but plain system calls (bench/plain_peer.c), or for the window the smallest Qt
// window with one label (bench/LabelWindow.cpp). Each goal is one line that opens with
// "goal:", so that bench/run can gather them all at the end of its run.

#include <cstdio>
#include <string>
#include <vector>

namespace ortavo::bench {

inline void PrintGoal(const char* figure, const std::string& value, const std::string& goal,
                      bool met) {
    std::printf("goal: %-28s %-50s goal %-14s %s\n", figure, value.c_str(), goal.c_str(),
                met ? "met" : "MISSED");
}

// ratio: ours over the floor; at most: the goal's upper bound for it.
inline void PrintRatioGoal(const char* figure, double ratio, double atMost,
                           const std::string& detail) {
    char value[160], goal[32];
    std::snprintf(value, sizeof value, "x%.4f the floor (%s)", ratio, detail.c_str());
    std::snprintf(goal, sizeof goal, "<= x%g", atMost);
    PrintGoal(figure, value, goal, ratio <= atMost);
}

// a[i] / b[i], round by round, so that both sides of each ratio saw the same machine.
inline std::vector<double> PerRound(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
}

}  // namespace ortavo::bench
