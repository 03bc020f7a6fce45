// How soon a firmware line reaches its reader after the device has sent its CR LF: ours
// through the event thread, the Qt wake-up and the framer's OnPacket, as in the program; the
// floor's poll and read in one thread (bench/plain_peer.c); pyserial's read_until. The device
// sends while the reader sleeps in its wait. Ours takes two thread hops to the floor's one
// (the event thread wakes, then hands over to the main thread), so its goal is twice the floor;
// each hop is timed on its own, the first up to the event thread's wake-up of the Qt loop.

#include "bench/BenchSetup.h"
#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "bench/Goals.h"
#include "bench/Summary.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ortavo::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuiet = std::chrono::milliseconds(3);  // lets the reader fall asleep first
const std::string kLine = "V1.2\r\n";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The device's side: sends a line once the reader has taken the last one.
class LineSender {
public:
    LineSender(sim::SimDevice& device, int count) : device_(device), sent_(count) {
        thread_ = std::thread([this] { Run(); });
    }
    ~LineSender() { thread_.join(); }

    void Delivered() {
        std::lock_guard lock(mutex_);
        ++delivered_;
        changed_.notify_all();
    }
    Clock::time_point SentAt(int i) {
        std::lock_guard lock(mutex_);
        return sent_[i];
    }

private:
    void Run() {
        for (int i = 0; i < static_cast<int>(sent_.size()); ++i) {
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait_for(lock, std::chrono::seconds(5),
                                       [&] { return delivered_ == i; }))
                    return;
            }
            std::this_thread::sleep_for(kQuiet);
            const auto t0 = Clock::now();
            {
                std::lock_guard lock(mutex_);
                sent_[i] = t0;
            }
            device_.Inject(kLine);
        }
    }

    sim::SimDevice& device_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int delivered_ = 0;
    std::vector<Clock::time_point> sent_;
    std::thread thread_;
};

// The hand-over's waker, noting when the event thread last woke the main thread.
class StampingWaker : public IHandOverWaker {
public:
    explicit StampingWaker(IHandOverWaker& inner) : inner_(inner) {}

    void WakeMainThread() override {
        last_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        inner_.WakeMainThread();
    }
    Clock::time_point Last() const {
        return Clock::time_point(Clock::duration(last_.load(std::memory_order_relaxed)));
    }

private:
    IHandOverWaker& inner_;
    std::atomic<Clock::rep> last_{0};
};

// Ours, split at the event thread's wake-up of the main thread: the first hop is the floor's
// one (device -> a reader woken), the second is the hand-over's.
struct Hops {
    std::vector<double> toEventThreadMs;
    std::vector<double> toMainThreadMs;
};

void OursRound(BenchSetup& s, PeerFigures& f, Hops& hops) {
    StampingWaker stamps(s.waker);
    s.handOver.SetWaker(&stamps);
    TComPort port(s.handOver);
    port.SetPort(s.device.SlavePath());
    TComDataPacket framer;
    framer.SetComPort(&port);
    framer.SetStopString("\r\n");
    port.Open();

    QEventLoop loop;
    int lines = 0;
    std::vector<Clock::time_point> got(static_cast<std::size_t>(s.queries));
    std::vector<Clock::time_point> woke(static_cast<std::size_t>(s.queries));
    LineSender sender(s.device, s.queries);
    framer.OnPacket = [&](TComDataPacket*, const std::string& line) {
        got[static_cast<std::size_t>(lines)] = Clock::now();
        woke[static_cast<std::size_t>(lines)] = stamps.Last();
        f.wrong += line != "V1.2";
        if (++lines == s.queries)
            loop.quit();
        sender.Delivered();
    };
    QTimer::singleShot(std::chrono::seconds(30), &loop, &QEventLoop::quit);
    loop.exec();
    if (lines != s.queries)
        throw std::runtime_error("firmware lines went missing");
    std::vector<double> round;
    for (int i = 0; i < s.queries; ++i) {
        const auto at = static_cast<std::size_t>(i);
        round.push_back(Ms(got[at] - sender.SentAt(i)));
        hops.toEventThreadMs.push_back(Ms(woke[at] - sender.SentAt(i)));
        hops.toMainThreadMs.push_back(Ms(got[at] - woke[at]));
    }
    port.Close();
    s.handOver.SetWaker(&s.waker);
    f.roundMedianMs.push_back(Summary::Of(round).median);
    f.latencyMs.insert(f.latencyMs.end(), round.begin(), round.end());
}

void PeerRound(BenchSetup& s, PeerProcess& peer, PeerFigures& f) {
    peer.Send("fw " + s.device.SlavePath() + " " + std::to_string(s.queries));
    std::vector<double> round;
    for (int i = 0; i < s.queries; ++i) {
        if (peer.Receive() != "ready")
            throw std::runtime_error("a peer lost step");
        std::this_thread::sleep_for(kQuiet);
        const auto t0 = Clock::now();
        s.device.Inject(kLine);
        std::istringstream answer(peer.Receive());
        long long t1 = 0;
        int ok = 0;
        answer >> t1 >> ok;
        f.wrong += !ok;
        round.push_back(Ms(std::chrono::nanoseconds(t1) - t0.time_since_epoch()));
    }
    if (peer.Receive() != "done")
        throw std::runtime_error("a peer lost step");
    f.roundMedianMs.push_back(Summary::Of(round).median);
    f.latencyMs.insert(f.latencyMs.end(), round.begin(), round.end());
}

}  // namespace

void RunFirmwarePeers(BenchSetup& s) {
    PeerFigures ours, plain, pyserial;
    Hops hops;
    for (int r = 0; r < s.rounds; ++r) {
        OursRound(s, ours, hops);
        PeerRound(s, s.plain, plain);
        PeerRound(s, s.pyserial, pyserial);
    }
    std::printf(
        "\nFirmware line, CR LF sent -> line delivered, %d rounds x %d lines, interleaved\n",
        s.rounds, s.queries);
    std::printf("  %-24s %s\n", "", "latency ms min/median/max");
    const auto print = [](const char* name, const PeerFigures& f) {
        std::printf("  %-24s %s%s\n", name, Summary::Of(f.latencyMs).Text(3).c_str(),
                    f.wrong ? "  wrong lines!" : "");
    };
    print("ours (OnPacket)", ours);
    print("floor: poll, read in C", plain);
    print("pyserial read_until", pyserial);
    std::printf("  ours, device -> the event thread's wake-up of the main thread: %s\n",
                Summary::Of(hops.toEventThreadMs).Text(3).c_str());
    std::printf("  ours, that wake-up -> OnPacket in the main thread:           %s\n",
                Summary::Of(hops.toMainThreadMs).Text(3).c_str());
    const std::vector<double> ratio = PerRound(ours.roundMedianMs, plain.roundMedianMs);
    std::printf("  ours / floor per round, min/median/max: %s\n",
                Summary::Of(ratio).Text(3).c_str());
    char detail[128];
    std::snprintf(detail, sizeof detail, "medians %.3f / %.3f ms; ours' hops %.3f + %.3f",
                  Summary::Of(ours.latencyMs).median, Summary::Of(plain.latencyMs).median,
                  Summary::Of(hops.toEventThreadMs).median,
                  Summary::Of(hops.toMainThreadMs).median);
    PrintRatioGoal("Firmware line latency", ratio, 2.0, detail);
}

}  // namespace ortavo::bench
