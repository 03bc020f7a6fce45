// A flood of stray bytes through the program's window, beside the floor's reader that only
// reads them (bench/plain_peer.c): the CPU it costs, in two states. Before any firmware
// query the framer has no stop string and hands every chunk (up to 64 KiB) whole to the
// firmware label, which must get every byte; after one, the chunks wait in the framer for a
// CR LF that never comes. Each round floods each state once and the floor once, in turn, so
// that the machine's drift hits them alike; the ratios are taken round by round.
//
//   bench_stray_flood --floor PLAIN_PEER [--mib N] [--rounds R]
//
// Run it under QT_QPA_PLATFORM=offscreen or on an X display: the window is shown, so the
// label paints as it does on the screen. The port is the simulated device's pseudo-terminal,
// set after the window has loaded its settings and before anything opens it.

#include "app/Application.h"
#include "bench/Goals.h"
#include "app/Label.h"
#include "bench/PeerProcess.h"
#include "tools/sim/SimDevice.h"
#include "bench/Summary.h"
#include "bench/ThreadCpu.h"
#include "app/u_testComm.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace ortavo;
using namespace ortavo::bench;

constexpr double kGoal = 3;  // times the floor's CPU, in both states
constexpr std::size_t kInjectPiece = 64 * 1024;
const std::string kEnd = "\r\n.\r\n";  // the flood holds no CR LF, so this marks its end alone

struct Options {
    std::string floor;
    std::size_t bytes = 10 * 1024 * 1024;
    int rounds = 3;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--floor")
            o.floor = argv[i + 1];
        else if (a == "--mib")
            o.bytes = static_cast<std::size_t>(std::stod(argv[i + 1]) * 1024 * 1024);
        else if (a == "--rounds")
            o.rounds = std::stoi(argv[i + 1]);
        else
            throw std::runtime_error("unknown argument " + a);
    }
    if (o.floor.empty())
        throw std::runtime_error("no floor program: --floor PLAIN_PEER");
    return o;
}

// Writes the flood into the device in a thread of its own, whose CPU is the device's, not
// ours: it tells its thread id before it starts, so that it can be left out.
class Flooder {
public:
    Flooder(sim::SimDevice& device, std::size_t bytes) {
        std::promise<int> tid;
        tid_ = tid.get_future();
        thread_ = std::thread([&device, bytes, tid = std::move(tid), this]() mutable {
            tid.set_value(static_cast<int>(gettid()));
            go_.get_future().wait();
            // A to Z over and over, as the simulator floods: the pieces do not line up with the
            // chunks a read takes, so that no chunk's text is the one the label already has.
            std::string piece(kInjectPiece, 'A');
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>('A' + i % 26);
            try {
                for (std::size_t sent = 0; sent < bytes; sent += kInjectPiece)
                    device.Inject(std::string_view(piece).substr(0, bytes - sent));
                device.Inject(kEnd);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench_stray_flood: %s\n", e.what());
            }
        });
    }
    ~Flooder() { thread_.join(); }
    int Tid() { return tid_.get(); }
    void Go() { go_.set_value(); }

private:
    std::future<int> tid_;
    std::promise<void> go_;
    std::thread thread_;
};

// One flood through a new window, shown, after a battery query (which opens the port) and,
// when asked, one firmware query: the CPU of the window's threads until the end mark is in.
double OursMs(sim::SimDevice& device, const std::set<int>& deviceThreads, std::size_t bytes,
              bool afterFirmware) {
    TfrmHW window(TApplication::Instance()->HandOver());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        throw std::runtime_error("the window was not shown");
    window.ComPort.SetPort(device.SlavePath());
    window.btnGetBattery->click();
    if (!window.ComPort.Connected())
        throw std::runtime_error("the battery query did not open the port");
    if (afterFirmware) {
        window.btnGetFW->click();
        if (!QTest::qWaitFor([&] { return window.lblFWversion->Caption() == "V1.2"; }, 5000))
            throw std::runtime_error("no firmware reply");
    }

    // The program's own loop, not a test's wait, which would sleep between its looks.
    QEventLoop loop;
    QTimer::singleShot(120000, &loop, [&loop] { loop.exit(1); });
    // The end mark: a line "." once the framer cuts lines, else within the chunks' text.
    std::string tail;
    std::size_t delivered = 0;  // every byte, while the chunks reach the label whole
    const auto shown = window.ComDataPacket.OnPacket;
    window.ComDataPacket.OnPacket = [&](TComDataPacket* sender, const std::string& str) {
        shown(sender, str);
        delivered += str.size();
        tail += str.substr(str.size() > kEnd.size() ? str.size() - kEnd.size() : 0);
        tail.erase(0, tail.size() > 2 * kEnd.size() ? tail.size() - 2 * kEnd.size() : 0);
        if (str == "." || tail.find(kEnd) != std::string::npos)
            loop.exit(0);
    };

    ThreadCpu cpu;
    for (const int tid : deviceThreads)
        cpu.Exclude(tid);
    Flooder flooder(device, bytes);
    cpu.Exclude(flooder.Tid());
    const auto before = cpu.Sample();
    flooder.Go();
    const bool in = loop.exec() == 0;
    const auto after = cpu.Sample();
    if (!in)
        throw std::runtime_error("the flood's end did not reach the window");
    if (!afterFirmware && delivered != bytes + kEnd.size())
        throw std::runtime_error("the label got " + std::to_string(delivered) + " of " +
                                 std::to_string(bytes + kEnd.size()) + " bytes");
    window.ComPort.SetConnected(false);
    return ThreadCpu::Milliseconds(before, after);
}

// The floor's reader: reads the flood and its end mark with plain poll and read.
double FloorMs(sim::SimDevice& device, PeerProcess& plain, std::size_t bytes) {
    plain.Send("flood " + device.SlavePath() + " " + std::to_string(bytes + kEnd.size()));
    if (plain.Receive() != "ready")
        throw std::runtime_error("the floor did not open the port");
    {
        Flooder flooder(device, bytes);
        flooder.Tid();
        flooder.Go();
    }
    const std::string done = plain.Receive(120000);
    long long ns = 0;
    if (std::sscanf(done.c_str(), "done %lld", &ns) != 1)
        throw std::runtime_error("the floor said " + done);
    return static_cast<double>(ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const Options options = Parse(argc, argv);
        const std::set<int> before = ThreadCpu::ThreadIds();
        sim::SimDevice device;
        device.Start();
        std::set<int> deviceThreads;
        for (const int tid : ThreadCpu::ThreadIds())
            if (!before.count(tid))
                deviceThreads.insert(tid);
        PeerProcess plain({options.floor});
        plain.Receive();  // its banner

        std::vector<double> floor, first, later;
        for (int r = 0; r < options.rounds; ++r) {
            floor.push_back(FloorMs(device, plain, options.bytes));
            first.push_back(OursMs(device, deviceThreads, options.bytes, false));
            later.push_back(OursMs(device, deviceThreads, options.bytes, true));
        }
        std::printf("\nStray-byte flood of %.1f MiB, CPU ms min/median/max over %d rounds\n",
                    static_cast<double>(options.bytes) / (1024 * 1024), options.rounds);
        std::printf("  %-40s %s\n", "floor (poll and read in C)",
                    Summary::Of(floor).Text(1).c_str());
        std::printf("  %-40s %s\n", "ours, before any firmware query",
                    Summary::Of(first).Text(1).c_str());
        std::printf("  %-40s %s\n", "ours, after one firmware query",
                    Summary::Of(later).Text(1).c_str());
        const auto medians = [&floor](const std::vector<double>& ours) {
            char text[64];
            std::snprintf(text, sizeof text, "medians %.1f / %.1f ms CPU", Summary::Of(ours).median,
                          Summary::Of(floor).median);
            return std::string(text);
        };
        PrintRatioGoal("Stray flood, no firmware yet", PerRound(first, floor), kGoal,
                       medians(first));
        PrintRatioGoal("Stray flood, after firmware", PerRound(later, floor), kGoal,
                       medians(later));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stray_flood: %s\n", e.what());
        return 1;
    }
    return 0;
}
