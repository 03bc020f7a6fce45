// The battery query four ways, interleaved round by round on the same simulated device:
// ours (TComPort and QueryBatteryVoltage, with the event thread and the Qt wake-up of the
// program; once more without the Qt loop), its floor (the same steps with plain blocking
// calls, bench/plain_peer.c) and the pyserial sequence.

#include "bench/BenchSetup.h"
#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "bench/Goals.h"
#include "bench/Summary.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ortavo::bench {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// After each query the program goes back to its Qt event loop, which runs any hand-over;
// without the loop, only the hand-overs are run, to tell the loop's own cost apart.
enum class AfterQuery { QtLoop, HandOversOnly };

void BackToTheLoop(BenchSetup& s, AfterQuery after) {
    if (after == AfterQuery::QtLoop)
        QCoreApplication::processEvents();
    else
        s.handOver.Drain();
}

void OursRound(BenchSetup& s, PeerFigures& f, AfterQuery after) {
    TComPort port(s.handOver);
    port.SetPort(s.device.SlavePath());
    port.Open();
    BackToTheLoop(s, after);
    const auto cpu0 = s.cpu.Sample();
    std::vector<double> round;
    for (int q = 0; q < s.queries; ++q) {
        const auto t0 = Clock::now();
        const double volts = QueryBatteryVoltage(port);
        round.push_back(MsSince(t0));
        f.wrong += volts != 3.0;
        BackToTheLoop(s, after);
    }
    f.cpuMsPerQuery.push_back(ThreadCpu::Milliseconds(cpu0, s.cpu.Sample()) / s.queries);
    port.Close();
    f.roundMedianMs.push_back(Summary::Of(round).median);
    f.latencyMs.insert(f.latencyMs.end(), round.begin(), round.end());
}

// A peer process's round: its latencies one by one, then its CPU time for the round.
void PeerRound(BenchSetup& s, PeerProcess& peer, PeerFigures& f) {
    peer.Send("battery " + s.device.SlavePath() + " " + std::to_string(s.queries));
    std::vector<double> round;
    for (int q = 0; q < s.queries; ++q) {
        std::istringstream answer(peer.Receive());
        long long latencyNs = 0;
        int ok = 0;
        answer >> latencyNs >> ok;
        round.push_back(static_cast<double>(latencyNs) / 1e6);
        f.wrong += !ok;
    }
    std::istringstream done(peer.Receive());
    std::string word;
    long long cpuNs = -1;
    done >> word >> cpuNs;
    if (word != "done" || cpuNs < 0)
        throw std::runtime_error("a peer lost step");
    f.cpuMsPerQuery.push_back(static_cast<double>(cpuNs) / 1e6 / s.queries);
    f.roundMedianMs.push_back(Summary::Of(round).median);
    f.latencyMs.insert(f.latencyMs.end(), round.begin(), round.end());
}

void PrintPeer(const char* name, const PeerFigures& f) {
    std::printf("  %-24s %-28s %-24s%s\n", name, Summary::Of(f.latencyMs).Text(3).c_str(),
                Summary::Of(f.cpuMsPerQuery).Text(3).c_str(),
                f.wrong ? ("  " + std::to_string(f.wrong) + " wrong answers").c_str() : "");
}

std::string Medians(const std::vector<double>& ours, const std::vector<double>& floor,
                    const char* unit) {
    char text[96];
    std::snprintf(text, sizeof text, "medians %.3f / %.3f %s", Summary::Of(ours).median,
                  Summary::Of(floor).median, unit);
    return text;
}

}  // namespace

void RunBatteryPeers(BenchSetup& s) {
    PeerFigures ours, oursBare, plain, pyserial;
    for (int r = 0; r < s.rounds; ++r) {
        OursRound(s, ours, AfterQuery::QtLoop);
        OursRound(s, oursBare, AfterQuery::HandOversOnly);
        PeerRound(s, s.plain, plain);
        PeerRound(s, s.pyserial, pyserial);
    }
    std::printf("\nBattery query, %d rounds x %d queries, interleaved (pause 50 ms)\n", s.rounds,
                s.queries);
    std::printf("  %-24s %-28s %-24s\n", "", "latency ms min/median/max",
                "CPU ms/query min/med/max");
    PrintPeer("ours", ours);
    PrintPeer("ours without Qt loop", oursBare);
    PrintPeer("floor: plain calls in C", plain);
    PrintPeer("pyserial", pyserial);
    std::printf(
        "  overhead over the pause, median: ours %.3f ms, floor %.3f ms, pyserial %.3f ms\n",
        Summary::Of(ours.latencyMs).median - 50, Summary::Of(plain.latencyMs).median - 50,
        Summary::Of(pyserial.latencyMs).median - 50);
    // Round by round, so that both sides of a ratio saw the same machine.
    const std::vector<double> latency = PerRound(ours.roundMedianMs, plain.roundMedianMs);
    const std::vector<double> cpu = PerRound(ours.cpuMsPerQuery, plain.cpuMsPerQuery);
    std::printf("  ours / floor per round, min/median/max: latency %s, CPU %s\n",
                Summary::Of(latency).Text(4).c_str(), Summary::Of(cpu).Text(3).c_str());
    std::printf("  ours without Qt loop / floor, CPU per round: %s\n",
                Summary::Of(PerRound(oursBare.cpuMsPerQuery, plain.cpuMsPerQuery)).Text(3).c_str());
    std::printf("  ours / pyserial per round, median: latency %.4f, CPU %.3f\n",
                Summary::Of(PerRound(ours.roundMedianMs, pyserial.roundMedianMs)).median,
                Summary::Of(PerRound(ours.cpuMsPerQuery, pyserial.cpuMsPerQuery)).median);
    // The loop's turn after each query is the window's as much as ours: the figure without
    // it stands beside the goal.
    const Summary bare = Summary::Of(PerRound(oursBare.cpuMsPerQuery, plain.cpuMsPerQuery));
    char bareText[96];
    std::snprintf(bareText, sizeof bareText, "; x%.2f without the Qt loop (rounds %.2f / %.2f)",
                  bare.median, bare.min, bare.max);
    PrintRatioGoal("CPU per battery query", cpu, 1.3,
                   Medians(ours.cpuMsPerQuery, plain.cpuMsPerQuery, "ms") + bareText);
    PrintRatioGoal("Battery query latency", latency, 1.002,
                   Medians(ours.latencyMs, plain.latencyMs, "ms"));
}

}  // namespace ortavo::bench
