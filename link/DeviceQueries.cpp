#include "DeviceQueries.h"

#include "ComDataPacket.h"
#include "ComPort.h"
#include "EComPort.h"
#include "Pause.h"

#include <chrono>
#include <string_view>

namespace ortavo {
namespace {

constexpr auto kBatterySettleTime = std::chrono::milliseconds(50);
constexpr auto kFirmwareSettleTime = std::chrono::milliseconds(100);
constexpr int kBatteryReplySize = 2;

// A command that did not leave whole gets no reply: waiting for one would only blame the
// device for a line that does not send (output stopped by flow control, say).
void SendCommand(TComPort& port, std::string_view command) {
    if (port.WriteText(command) < static_cast<int>(command.size()))
        throw EComPort(CE_WriteFailed);
}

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
    Pause(kBatterySettleTime);
    // Whatever the device sent during the pause is no answer to this query.
    port.PurgeBuffers(true, true);
    SendCommand(port, kBatteryCommand);

    if (!port.ReadWhenWaiting(reply.data(), kBatteryReplySize, kBatteryReplyTimeoutMs)) {
        // Neither a lone byte nor the rest of the reply, if it still comes, may reach the
        // framer as text once the command has returned.
        const int came = port.ReceivedCount();
        port.PurgeBuffers(true, false);
        port.DropLateBytes(kBatteryReplySize - came, kLateReplyGraceMs);
        throw EComPort(CE_ReadFailed, "The device did not answer the battery query");
    }
    if (port.ReceivedCount() > 0)
        port.PurgeBuffers(true, false);
    // The device answers in order: whatever an earlier query still waited for came before
    // this reply, so what follows belongs to no battery query.
    port.DropLateBytes(0, 0);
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
    Pause(kFirmwareSettleTime);
    framer.SetStopString("\r\n");
    SendCommand(port, kFirmwareCommand);
}

}  // namespace ortavo
