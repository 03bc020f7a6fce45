#pragma once
// The two device queries against the simulated device behind a port, on any backend: the
// common fixture, and the battery query's cases: the reply's two bytes read low byte first,
// and the device's faults (bytes apart, extra bytes, silence, half a reply) read once or
// reported, never framed. The value-parameterized fixtures take the backend's device
// (SimulatedDevice.h) as a template argument; each backend names them and instantiates the
// tables (typed suites cannot take values):
//   class BatteryValue : public test::BatteryValueOn<test::TTestDevice> {};
//   TEST_P(BatteryValue, LowByteFirst) { Check(); }
// The other cases, of both queries, are QueryContract.h's.

#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "link/EComPort.h"
#include "link/ENoAnswer.h"
#include "link/HandOver.h"

#include "tests/support/device/SimulatedDevice.h"
#include "tests/support/port/TestLinks.h"
#include "tests/support/port/Timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ortavo::test {

// An open port on the device, its framer linked, with a link that records every chunk the
// port hands over; the test's main thread runs the hand-overs as the window would between
// commands.
template <SimulatedDevice Device>
class QueriesOn : public testing::Test {
protected:
    QueriesOn() {
        port.SetPort(device.PortName());
        framer.SetComPort(&port);
        port.RegisterLink(&spy);
        framer.OnPacket = [this](TComDataPacket* sender, const std::string& line) {
            EXPECT_EQ(sender, &framer);
            lines.push_back(line);
        };
        port.Open();
    }
    ~QueriesOn() override { port.Close(); }

    // Runs hand-overs until done() holds, for at most 5 s; says whether it holds.
    bool Pump(const std::function<bool()>& done) {
        return handOver.DrainUntil(done, std::chrono::seconds(5));
    }
    bool PumpLines(std::size_t count) {
        return Pump([&] { return lines.size() >= count; });
    }
    // Until the recording link has as many bytes as the device sent.
    bool PumpHandedOver(const std::string& bytes) {
        return Pump([&] { return spy.All().size() >= bytes.size(); });
    }

    // The device sends bytes; runs hand-overs until the port has taken them all.
    void HandOverInjected(const std::string& bytes) {
        device.Inject(bytes);
        ASSERT_TRUE(
            port.WaitForReceived(static_cast<int>(bytes.size()), std::chrono::milliseconds(2000)));
        ASSERT_TRUE(Pump([&] { return port.ReceivedCount() == 0; })) << "not handed over";
    }

    // Nothing but a marker sent afterwards may reach the links: no reply byte is left over.
    void ExpectNothingLeftOver() {
        EXPECT_EQ(port.ReceivedCount(), 0);
        framer.SetStopString("\r\n");
        device.Inject("M\r\n");
        ASSERT_TRUE(PumpLines(1));
        EXPECT_EQ(spy.All(), "M\r\n");
        EXPECT_EQ(lines, std::vector<std::string>{"M"});
    }

    Device device;
    THandOver handOver;  // no waker: the test drains
    RecordingLink spy;   // outlives the port, which tells it when it goes
    TComPort port{handOver};
    std::vector<std::string> lines;
    TComDataPacket framer;
};

// --- The reply's value ---------------------------------------------------------------------

struct BatteryBytes {
    std::uint8_t b0, b1;
    double volts;
};

inline std::string BatteryBytesName(const BatteryBytes& c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string name = "Bytes";
    for (const int b : {c.b0, c.b1}) {
        name += '_';
        name += digits[b >> 4];
        name += digits[b & 15];
    }
    return name;
}

inline void PrintTo(const BatteryBytes& c, std::ostream* os) {
    *os << std::hex << int{c.b0} << '-' << int{c.b1};
}

inline std::vector<BatteryBytes> BatteryValues() {
    return {{0x00, 0x00, 0.0},
            {0x00, 0x02, 3.0},
            {0xFF, 0x03, 5.994140625},  // full scale of the 10-bit converter
            {0xFF, 0xFF, 383.994140625},
            {0x02, 0x00, 0.01171875}};
}

template <SimulatedDevice Device>
class BatteryValueOn : public QueriesOn<Device>, public testing::WithParamInterface<BatteryBytes> {
protected:
    void Check() {
        const BatteryBytes c = this->GetParam();
        EXPECT_EQ(BatteryVolts(c.b0, c.b1), c.volts);

        this->device.SetBatteryRaw(static_cast<std::uint16_t>(c.b0 + 256 * c.b1));
        EXPECT_EQ(QueryBatteryVoltage(this->port), c.volts);
        EXPECT_EQ(this->device.Received(), "\x20\x38\x0D");
        this->ExpectNothingLeftOver();
        // The reply bytes themselves, as the command-line tool reports them.
        EXPECT_EQ(AskBattery(this->port).Bytes,
                  std::string({static_cast<char>(c.b0), static_cast<char>(c.b1)}));
    }
};

// --- The device's faults --------------------------------------------------------------------

struct BatteryFault {
    const char* name;
    sim::SimMode mode;
    bool answered;  // else the query raises after its time-out
    int owed;       // reply bytes still missing at the time-out
};

inline void PrintTo(const BatteryFault& c, std::ostream* os) {
    *os << c.name;
}

inline std::vector<BatteryFault> BatteryFaults() {
    return {{"Whole", sim::SimMode::Normal, true, 0},
            {"BytesApart", sim::SimMode::Split, true, 0},
            {"ExtraBytes", sim::SimMode::Extra, true, 0},
            {"Silent", sim::SimMode::Silent, false, 2},
            {"OneByte", sim::SimMode::OneByte, false, 1}};
}

template <SimulatedDevice Device>
class BatteryReplyOn : public QueriesOn<Device>, public testing::WithParamInterface<BatteryFault> {
protected:
    void Check() {
        using namespace std::chrono_literals;
        const BatteryFault c = this->GetParam();
        auto& port = this->port;
        this->device.SetMode(c.mode);
        // The bytes of a split reply come this far apart: the first one's hand-over blocks
        // the event thread until the query has returned, and the wait must see the second
        // byte all the same, within the query's own time-out.
        this->device.SetDelay(60ms);

        const auto start = Clock::now();
        if (c.answered) {
            EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
            // What came beyond the reply does not spoil the next query.
            EXPECT_EQ(QueryBatteryVoltage(port), 3.0);
        } else {
            try {
                QueryBatteryVoltage(port);
                ADD_FAILURE() << "no error without a whole reply";
            } catch (const ENoAnswer& e) {
                EXPECT_EQ(e.Code(), CE_ReadFailed);
                EXPECT_EQ(e.Message(), "The device did not answer the battery query");
                EXPECT_EQ(e.WinCode(), -1);
            }
            const auto waited = Clock::now() - start;
            EXPECT_GE(waited, 1000ms);  // the whole time-out after the command
            EXPECT_LT(waited, 2000ms);
        }
        ASSERT_TRUE(this->device.WaitForCommands(c.answered ? 2 : 1, 2s));
        // The rest of the reply, should it come late, is dropped; the bytes behind it are not.
        if (c.owed > 0)
            this->HandOverInjected(std::string(static_cast<std::size_t>(c.owed), '\xAA'));
        this->ExpectNothingLeftOver();
    }
};

// --- Both queries in turn -------------------------------------------------------------------

template <SimulatedDevice Device>
class BothQueriesOn : public QueriesOn<Device> {
protected:
    void Check() {
        EXPECT_EQ(QueryBatteryVoltage(this->port), 3.0);
        EXPECT_EQ(this->device.Received(), " 8\r");
        SendFirmwareQuery(this->port, this->framer);
        ASSERT_TRUE(this->PumpLines(1));
        EXPECT_EQ(this->lines, std::vector<std::string>{"V1.2"});
        EXPECT_EQ(this->device.Received(), " 8\r 9\r");
    }
};

}  // namespace ortavo::test
