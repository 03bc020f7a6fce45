// The battery query four ways, interleaved round by round on the same simulated device:
// ours (TComPort and QueryBatteryVoltage, with the event thread and the Qt wake-up of the
// program; once more without the Qt loop), the same steps with plain blocking reads, and the
// pyserial sequence.

#include "BenchSetup.h"
#include "ComPort.h"
#include "DeviceQueries.h"
#include "Summary.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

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

int OpenPlain(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B115200);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 2;  // a read returns once both reply bytes are there
    t.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

bool PlainQuery(int fd) {
    ::tcflush(fd, TCIOFLUSH);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::tcflush(fd, TCIOFLUSH);
    if (::write(fd, " 8\r", 3) != 3)
        return false;
    unsigned char reply[2];
    std::size_t have = 0;
    while (have < 2) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 1000) != 1)
            return false;
        const ssize_t n = ::read(fd, reply + have, 2 - have);
        if (n <= 0)
            return false;
        have += static_cast<std::size_t>(n);
    }
    return reply[0] == 0x00 && reply[1] == 0x02;
}

void PlainRound(BenchSetup& s, PeerFigures& f) {
    const int fd = OpenPlain(s.device.SlavePath());
    const auto cpu0 = s.cpu.Sample();
    std::vector<double> round;
    for (int q = 0; q < s.queries; ++q) {
        const auto t0 = Clock::now();
        f.wrong += !PlainQuery(fd);
        round.push_back(MsSince(t0));
    }
    f.cpuMsPerQuery.push_back(ThreadCpu::Milliseconds(cpu0, s.cpu.Sample()) / s.queries);
    ::close(fd);
    f.roundMedianMs.push_back(Summary::Of(round).median);
    f.latencyMs.insert(f.latencyMs.end(), round.begin(), round.end());
}

void PyserialRound(BenchSetup& s, PeerFigures& f) {
    s.pyserial.Send("battery " + s.device.SlavePath() + " " + std::to_string(s.queries));
    std::vector<double> round;
    double cpuMs = 0;
    for (int q = 0; q < s.queries; ++q) {
        std::istringstream answer(s.pyserial.Receive());
        long long latencyNs = 0, cpuNs = 0;
        int ok = 0;
        answer >> latencyNs >> cpuNs >> ok;
        round.push_back(static_cast<double>(latencyNs) / 1e6);
        cpuMs += static_cast<double>(cpuNs) / 1e6;
        f.wrong += !ok;
    }
    if (s.pyserial.Receive() != "done")
        throw std::runtime_error("the pyserial peer lost step");
    f.cpuMsPerQuery.push_back(cpuMs / s.queries);
    f.roundMedianMs.push_back(Summary::Of(round).median);
    f.latencyMs.insert(f.latencyMs.end(), round.begin(), round.end());
}

void PrintPeer(const char* name, const PeerFigures& f) {
    std::printf("  %-24s %-28s %-24s%s\n", name, Summary::Of(f.latencyMs).Text(3).c_str(),
                Summary::Of(f.cpuMsPerQuery).Text(3).c_str(),
                f.wrong ? ("  " + std::to_string(f.wrong) + " wrong answers").c_str() : "");
}

std::vector<double> Ratios(const PeerFigures& a, const PeerFigures& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.roundMedianMs.size() && i < b.roundMedianMs.size(); ++i)
        r.push_back(a.roundMedianMs[i] / b.roundMedianMs[i]);
    return r;
}

std::vector<double> OverheadRatios(const PeerFigures& a, const PeerFigures& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.roundMedianMs.size() && i < b.roundMedianMs.size(); ++i)
        r.push_back((a.roundMedianMs[i] - 50) / (b.roundMedianMs[i] - 50));
    return r;
}

}  // namespace

void RunBatteryPeers(BenchSetup& s) {
    PeerFigures ours, oursBare, plain, pyserial;
    for (int r = 0; r < s.rounds; ++r) {
        OursRound(s, ours, AfterQuery::QtLoop);
        OursRound(s, oursBare, AfterQuery::HandOversOnly);
        PlainRound(s, plain);
        PyserialRound(s, pyserial);
    }
    std::printf("\nBattery query, %d rounds x %d queries, interleaved (pause 50 ms)\n", s.rounds,
                s.queries);
    std::printf("  %-24s %-28s %-24s\n", "", "latency ms min/median/max",
                "CPU ms/query min/med/max");
    PrintPeer("ours", ours);
    PrintPeer("ours without Qt loop", oursBare);
    PrintPeer("plain blocking reads", plain);
    PrintPeer("pyserial", pyserial);
    std::printf(
        "  overhead over the pause, median: ours %.3f ms, plain %.3f ms, pyserial %.3f ms\n",
        Summary::Of(ours.latencyMs).median - 50, Summary::Of(plain.latencyMs).median - 50,
        Summary::Of(pyserial.latencyMs).median - 50);
    std::printf("  latency ratio per round (medians): ours/pyserial %s, ours/plain %s\n",
                Summary::Of(Ratios(ours, pyserial)).Text(3).c_str(),
                Summary::Of(Ratios(ours, plain)).Text(3).c_str());
    // The pause is the same for every peer; set against each other, only the rest counts.
    std::printf("  overhead ratio per round (medians less 50 ms): ours/pyserial %s\n",
                Summary::Of(OverheadRatios(ours, pyserial)).Text(3).c_str());
}

}  // namespace ortavo::bench
