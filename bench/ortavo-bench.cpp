// The query benchmarks in one process, each peer interleaved with the others round by round
// so that the machine's drift hits them alike. bench/run builds and starts it.
//
//   ortavo-bench --floor PLAIN_PEER --peer bench/pyserial_peer.py [--quick]
//                [--only battery|firmware|stray|framer] [--rounds N] [--queries N]
//
// --rounds and --queries set the battery and firmware benchmarks' rounds and queries (lines)
// a round, for trying how many a stable median needs.

#include "bench/BenchSetup.h"
#include "app/QtHandOverWaker.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using namespace ortavo;
using namespace ortavo::bench;

struct Options {
    bool quick = false;
    std::string only;
    std::string python = "/usr/bin/python3";
    std::string peer = "bench/pyserial_peer.py";
    std::string floor;  // the plain peer's program
    int rounds = 0;     // 0: the benchmarks' own
    int queries = 0;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            o.quick = true;
        else if (a == "--only" && i + 1 < argc)
            o.only = argv[++i];
        else if (a == "--python" && i + 1 < argc)
            o.python = argv[++i];
        else if (a == "--peer" && i + 1 < argc)
            o.peer = argv[++i];
        else if (a == "--floor" && i + 1 < argc)
            o.floor = argv[++i];
        else if (a == "--rounds" && i + 1 < argc)
            o.rounds = std::stoi(argv[++i]);
        else if (a == "--queries" && i + 1 < argc)
            o.queries = std::stoi(argv[++i]);
    }
    return o;
}

// Rounds and queries a round; docs/benchmarks.md says how they were chosen.
constexpr int kBatteryRounds = 41;
constexpr int kBatteryQueries = 10;
constexpr int kFirmwareRounds = 41;
constexpr int kFirmwareLines = 20;

bool Wanted(const Options& o, const char* name) {
    return o.only.empty() || o.only == name;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they come, also in a pipe
    const Options options = Parse(argc, argv);
    try {
        THandOver handOver;
        TQtHandOverWaker waker(handOver);
        handOver.SetWaker(&waker);

        // The device's worker runs in this process; its CPU is not ours.
        const std::set<int> before = ThreadCpu::ThreadIds();
        sim::SimDevice device;
        device.Start();
        if (options.floor.empty())
            throw std::runtime_error("no floor program: --floor PLAIN_PEER");
        PeerProcess plain({options.floor});
        PeerProcess pyserial({options.python, options.peer});
        BenchSetup setup{device, handOver, waker, {}, plain, pyserial};
        for (const int tid : ThreadCpu::ThreadIds())
            if (!before.count(tid))
                setup.cpu.Exclude(tid);
        std::printf("floor: %s\n", plain.Receive().c_str());
        std::printf("peer: %s (%s)\n", pyserial.Receive().c_str(), options.python.c_str());

        // Short rounds, many of them: each round's ratio sets ours against the floor over a
        // second or two of the machine, and the median over many rounds stays where it is from
        // run to run on a shared machine where 7 rounds of 50 did not (docs/benchmarks.md).
        const auto sized = [&options](BenchSetup s, int rounds, int queries) {
            s.rounds = options.rounds > 0 ? options.rounds : options.quick ? 3 : rounds;
            s.queries = options.queries > 0 ? options.queries : options.quick ? 10 : queries;
            return s;
        };
        if (Wanted(options, "battery")) {
            BenchSetup battery = sized(setup, kBatteryRounds, kBatteryQueries);
            RunBatteryPeers(battery);
        }
        if (Wanted(options, "firmware")) {
            BenchSetup firmware = sized(setup, kFirmwareRounds, kFirmwareLines);
            RunFirmwarePeers(firmware);
        }
        if (Wanted(options, "stray")) {
            BenchSetup stray = setup;
            stray.rounds = options.quick ? 2 : 3;
            stray.queries = options.quick ? 5 : 20;
            RunStrayBytes(stray);
        }
        if (Wanted(options, "framer"))
            RunFramerSpeed(options.quick);
        handOver.SetWaker(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ortavo-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
