#include "DeviceQueries.h"

#include "ComDataPacket.h"
#include "ComPort.h"
#include "EComPort.h"

#include <chrono>
#include <thread>

namespace ortavo {
namespace {

constexpr auto kBatterySettleTime = std::chrono::milliseconds(50);
constexpr auto kFirmwareSettleTime = std::chrono::milliseconds(100);
constexpr int kBatteryReplySize = 2;

}  // namespace

double BatteryVolts(std::uint8_t b0, std::uint8_t b1) {
    const int raw = b0 + 256 * b1;
    return (raw * 6) / 1024.0;
}

// The wait blocks in the driver's readiness wait and never drains the hand-over, so the
// reply stays in the receive buffer for this query's own read and never reaches the framer.
std::array<std::uint8_t, 2> QueryBatteryReply(TComPort& port) {
    std::array<std::uint8_t, kBatteryReplySize> reply = {0, 0};

    port.PurgeBuffers(true, true);
    std::this_thread::sleep_for(kBatterySettleTime);
    // Whatever the device sent during the pause is no answer to this query.
    port.PurgeBuffers(true, true);
    port.WriteText(kBatteryCommand);

    if (!port.WaitForReceived(kBatteryReplySize, kBatteryReplyTimeoutMs)) {
        // A lone byte must not reach the framer as text once the command has returned.
        port.PurgeBuffers(true, false);
        throw EComPort(CE_ReadFailed, "The device did not answer the battery query");
    }
    port.ReadBytes(reply.data(), kBatteryReplySize);
    if (port.ReceivedCount() > 0)
        port.PurgeBuffers(true, false);
    return reply;
}

double QueryBatteryVoltage(TComPort& port) {
    const auto reply = QueryBatteryReply(port);
    return BatteryVolts(reply[0], reply[1]);
}

void SendFirmwareQuery(TComPort& port, TComDataPacket& framer) {
    port.PurgeBuffers(true, true);
    // Bytes arriving during the pause stay in the receive buffer and reach the framer
    // ahead of the reply.
    std::this_thread::sleep_for(kFirmwareSettleTime);
    framer.SetStopString("\r\n");
    port.WriteText(kFirmwareCommand);
}

}  // namespace ortavo
