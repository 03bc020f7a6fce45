// Long use of one port against the simulated device: opening and closing it over and over,
// and query after query, must leave descriptors, threads and memory where they were.
//
// ORTAVO_REPEAT=N repeats each loop N times instead (the figures of docs/reliability.md were
// taken with 1000 queries); the default keeps the suite quick.

#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "link/HandOver.h"
#include "tests/support/ProcessUsage.h"
#include "tools/sim/SimDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ortavo {
namespace {

using namespace std::chrono_literals;
using test::OpenDescriptors;
using test::ResidentKiB;
using test::Threads;

int Repeat(int fallback) {
    const char* text = std::getenv("ORTAVO_REPEAT");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

struct Usage {
    std::size_t descriptors = OpenDescriptors();
    std::size_t threads = Threads();
    std::size_t residentKiB = ResidentKiB();
};

// Some growth of resident memory is the allocator settling; a leak of even a few hundred
// bytes per round would show far above it.
constexpr std::size_t kResidentSlackKiB = 2048;

void ExpectFlat(const Usage& before, int rounds) {
    const Usage after;
    // For the long runs' record in docs/reliability.md.
    std::printf(
        "after %d rounds: descriptors %zu -> %zu, threads %zu -> %zu, resident %zu -> %zu KiB\n",
        rounds, before.descriptors, after.descriptors, before.threads, after.threads,
        before.residentKiB, after.residentKiB);
    EXPECT_EQ(after.descriptors, before.descriptors) << "after " << rounds << " rounds";
    EXPECT_EQ(after.threads, before.threads) << "after " << rounds << " rounds";
    if (test::kResidentMemoryMeaningful) {
        EXPECT_LT(after.residentKiB, before.residentKiB + kResidentSlackKiB)
            << "resident memory grew from " << before.residentKiB << " KiB after " << rounds
            << " rounds";
    }
}

class RepeatedUse : public testing::Test {
protected:
    RepeatedUse() {
        device.Start();
        port.SetPort(device.SlavePath());
        framer.SetComPort(&port);
        framer.OnPacket = [this](TComDataPacket*, const std::string& line) {
            lines.push_back(line);
        };
    }

    // Runs hand-overs until count lines have come, for at most 5 s.
    bool PumpLines(std::size_t count) {
        return handOver.DrainUntil([&] { return lines.size() >= count; }, 5s);
    }

    sim::SimDevice device;
    THandOver handOver;
    TComPort port{handOver};
    TComDataPacket framer;
    std::vector<std::string> lines;
};

TEST_F(RepeatedUse, OpenCloseCyclesKeepDescriptorsThreadsAndMemoryFlat) {
    for (int i = 0; i < 20; ++i) {  // let the allocator and the simulator settle first
        port.Open();
        port.Close();
    }
    const Usage before;
    const int rounds = Repeat(1000);
    for (int i = 0; i < rounds; ++i) {
        port.Open();
        ASSERT_TRUE(port.Connected());
        port.Close();
    }
    EXPECT_FALSE(port.Connected());
    ExpectFlat(before, rounds);

    // And the port still works.
    port.Open();
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    port.Close();
}

// Every tenth query asks for the firmware, whose reply goes through the event thread and
// the framer; the others are battery queries, each with its 50 ms pause.
TEST_F(RepeatedUse, QueriesKeepDescriptorsThreadsAndMemoryFlat) {
    port.Open();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(QueryBatteryVoltage(port), 3.0);
    const Usage before;
    const int rounds = Repeat(100);
    std::size_t firmwareLines = 0;
    for (int i = 1; i <= rounds; ++i) {
        if (i % 10 == 0) {
            SendFirmwareQuery(port, framer);
            ASSERT_TRUE(PumpLines(++firmwareLines)) << "query " << i;
            ASSERT_EQ(lines.back(), "V1.2");
        } else {
            ASSERT_EQ(QueryBatteryVoltage(port), 3.0) << "query " << i;
        }
    }
    ExpectFlat(before, rounds);
    port.Close();
}

}  // namespace
}  // namespace ortavo
