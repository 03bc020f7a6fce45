#include "link/DeviceQueries.h"

#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "link/Deadline.h"
#include "link/EComPort.h"
#include "link/ENoAnswer.h"
#include "link/Pause.h"
#include "link/ReplyDebt.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace ortavo {
namespace {

using Clock = TReplyDebt::Clock;

constexpr auto kBatterySettleTime = std::chrono::milliseconds(50);
constexpr auto kFirmwareSettleTime = std::chrono::milliseconds(100);
constexpr int kReplySize = static_cast<int>(kBatteryReplySize);

// A command that did not leave whole gets no reply: waiting for one would only blame the
// device for a line that does not send (output stopped by flow control, say).
void RequireSentWhole(int sent, std::string_view command) {
    if (sent < static_cast<int>(command.size()))
        throw EComPort(CE_WriteFailed);
}

// Read rather than purged, so that the debt knows how many are still to come.
void DropOwedWaiting(TComPort& port) {
    TReplyDebt& debt = port.ReplyDebt();
    const Clock::time_point now = Clock::now();
    const int owed = std::min(debt.OwedAt(now), kReplySize);
    if (owed == 0)
        return;
    char bytes[kBatteryReplySize];
    debt.CountOff(static_cast<std::size_t>(port.ReadBytes(bytes, owed)), now);
}

// Before a query's own command. The device answers in order: once the owed bytes have come,
// or can no longer be owed, every later byte answers a later command, so neither a battery
// reading nor a firmware line can begin with them. Blocks in the port's bounded wait, which
// runs no hand-over, and never beyond the deadline.
void AwaitOwed(TComPort& port) {
    TReplyDebt& debt = port.ReplyDebt();
    const TDeadline deadline(debt.Deadline());
    for (Clock::time_point now = Clock::now(); debt.OwedAt(now) > 0; now = Clock::now()) {
        if (port.WaitForReceived(debt.OwedAt(now), deadline.Left()))
            DropOwedWaiting(port);
    }
    debt.End();
}

// The pause is counted from the purge before it, whatever runs in it.
void SettlingPause(std::chrono::milliseconds settle, const TDuringPause& duringPause) {
    if (!duringPause) {
        Pause(settle);
        return;
    }
    const Clock::time_point end = Clock::now() + settle;
    duringPause(end);
    PauseUntil(end);
}

}  // namespace

double BatteryVolts(std::uint8_t b0, std::uint8_t b1) {
    const int raw = b0 + 256 * b1;
    return (raw * 6) / 1024.0;
}

// The wait blocks in the driver's readiness wait and never drains the hand-over, so the
// reply stays in the receive buffer for this query's own read and never reaches the framer.
TBatteryReply AskBattery(TComPort& port, const TDuringPause& duringPause) {
    AwaitOwed(port);
    port.PurgeBuffers(true, true);
    SettlingPause(kBatterySettleTime, duringPause);
    // Whatever the device sent during the pause is no answer to this query.
    port.PurgeBuffers(true, true);
    TBatteryReply reply;
    reply.Bytes.assign(kBatteryReplySize, '\0');
    const TAnswer answer =
        port.Ask(kBatteryCommand, reply.Bytes.data(), kReplySize, kBatteryReplyTimeout);
    RequireSentWhole(answer.Sent, kBatteryCommand);
    // What came of a reply that is not whole has been read, so that it can be told and the
    // rest is known.
    reply.Bytes.resize(static_cast<std::size_t>(answer.Got));
    reply.Behind = answer.Behind;
    reply.Trailing = answer.Trailing;
    if (!reply.Whole())
        port.ReplyDebt().Open(kReplySize - answer.Got, Clock::now());
    return reply;
}

double QueryBatteryVoltage(TComPort& port) {
    const TBatteryReply reply = AskBattery(port);
    if (!reply.Whole())
        throw ENoAnswer(kBatteryNoAnswer);
    // The reply is two bytes; whatever follows them answers nothing, read with it or not.
    if (reply.Behind > 0)
        port.PurgeBuffers(true, false);
    return BatteryVolts(static_cast<std::uint8_t>(reply.Bytes[0]),
                        static_cast<std::uint8_t>(reply.Bytes[1]));
}

void SendFirmwareQuery(TComPort& port, TComDataPacket& framer, const TDuringPause& duringPause) {
    AwaitOwed(port);
    port.PurgeBuffers(true, true);
    // Bytes arriving during the pause stay in the receive buffer and reach the framer ahead
    // of the reply.
    SettlingPause(kFirmwareSettleTime, duringPause);
    framer.SetStopString("\r\n");
    // The reply line is the event thread's.
    RequireSentWhole(port.WriteText(kFirmwareCommand), kFirmwareCommand);
}

}  // namespace ortavo
