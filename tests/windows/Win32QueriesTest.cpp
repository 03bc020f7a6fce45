// The two device queries end to end on Windows: a COM port with the simulated device behind
// it, the test's main thread running the hand-overs as the window would between commands.

#include "ComDataPacket.h"
#include "ComPort.h"
#include "DeviceQueries.h"
#include "EComPort.h"
#include "ENoAnswer.h"
#include "HandOver.h"

#include "Win32TestSupport.h"
#include "WinePorts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ortavo {
namespace {

using test::ComOnDevice;
using test::MsSince;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class Win32Queries : public ::testing::Test {
protected:
    explicit Win32Queries(ComOnDevice::Mode mode = ComOnDevice::Normal, std::uint16_t raw = 512)
        : device(raw, "V1.2", mode) {
        port.SetPort(device.Port());
        framer.SetComPort(&port);
        framer.OnPacket = [this](TComDataPacket*, const std::string& line) {
            lines.push_back(line);
        };
        port.Open();
    }

    // Runs hand-overs until count lines have come, at most 5 s.
    bool PumpLines(std::size_t count) {
        return handOver.DrainUntil([&] { return lines.size() >= count; }, 5s);
    }

    ComOnDevice device;
    THandOver handOver;
    TComPort port{handOver};
    TComDataPacket framer;
    std::vector<std::string> lines;
};

TEST_F(Win32Queries, BatteryAndFirmware) {
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    EXPECT_EQ(device.Received(), " 8\r");
    SendFirmwareQuery(port, framer);
    ASSERT_TRUE(PumpLines(1));
    EXPECT_EQ(lines, std::vector<std::string>{"V1.2"});
    EXPECT_EQ(device.Received(), " 8\r 9\r");
}

class Win32FullScale : public Win32Queries {
protected:
    Win32FullScale() : Win32Queries(ComOnDevice::Normal, 0x03FF) {}
};

TEST_F(Win32FullScale, BatteryReadsTheLowByteFirst) {
    EXPECT_EQ(QueryBatteryVoltage(port), 5.994140625);
}

// The reply's bytes come 100 ms apart: the first one's hand-over blocks the event thread
// until the query has returned, and the wait must see the second byte all the same, within
// the query's own time-out.
class Win32BytesApart : public Win32Queries {
protected:
    Win32BytesApart() : Win32Queries(ComOnDevice::Split) {}
};

TEST_F(Win32BytesApart, BatteryWaitsForTheSecondByte) {
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
}

class Win32Silent : public Win32Queries {
protected:
    Win32Silent() : Win32Queries(ComOnDevice::Silent) {}
};

TEST_F(Win32Silent, BatteryGivesUpAfterItsTimeOut) {
    const auto start = Clock::now();
    try {
        QueryBatteryVoltage(port);
        ADD_FAILURE() << "no failure without a reply";
    } catch (const ENoAnswer& e) {
        EXPECT_EQ(e.Code(), CE_ReadFailed);
    }
    EXPECT_GE(MsSince(start), 995);
    EXPECT_LT(MsSince(start), 2000);
}

class Win32Extra : public Win32Queries {
protected:
    Win32Extra() : Win32Queries(ComOnDevice::Extra) {}
};

// Bytes beyond the reply are no line, and the next query starts from an empty queue.
TEST_F(Win32Extra, BytesBeyondTheReplyDoNotSpoilTheNextQuery) {
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
    EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
}

}  // namespace
}  // namespace ortavo
