#pragma once
// What every query benchmark shares: the simulated device on its pseudo-terminal, the port's
// hand-over woken through the Qt event loop as in the program, the CPU clock of our own
// threads (the device's worker left out), and the peers in processes of their own: the floor
// (plain blocking calls in C) and pyserial. Both speak the same line protocol.

#include "link/HandOver.h"
#include "bench/PeerProcess.h"
#include "tools/sim/SimDevice.h"
#include "bench/ThreadCpu.h"

#include <memory>

namespace ortavo::bench {

struct BenchSetup {
    sim::SimDevice& device;
    THandOver& handOver;
    IHandOverWaker& waker;  // the hand-over's, which wakes the Qt loop
    ThreadCpu cpu;
    PeerProcess& plain;
    PeerProcess& pyserial;
    int rounds = 7;
    int queries = 50;
};

// Latency and CPU per query of one peer over all rounds, and its median latency per round.
struct PeerFigures {
    std::vector<double> latencyMs;
    std::vector<double> cpuMsPerQuery;  // one value per round
    std::vector<double> roundMedianMs;
    int wrong = 0;  // queries whose answer was not the device's
};

void RunBatteryPeers(BenchSetup& setup);
void RunFirmwarePeers(BenchSetup& setup);
void RunStrayBytes(BenchSetup& setup);
void RunFramerSpeed(bool quick);

}  // namespace ortavo::bench
