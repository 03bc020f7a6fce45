#pragma once
// The two queries the device answers: a blank, the query's digit and a carriage return.
//
// A battery reply that comes after its query has given up is owed to that query, not to the
// next one: the port's TReplyDebt says how the queries and the hand-over deal with it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ortavo {

class TComPort;
class TComDataPacket;

inline constexpr char kBatteryCommand[] = " 8\r";
inline constexpr char kFirmwareCommand[] = " 9\r";
inline constexpr std::chrono::milliseconds kBatteryReplyTimeout{1000};
inline constexpr std::size_t kBatteryReplySize = 2;
// The text of the battery query's ENoAnswer.
inline constexpr char kBatteryNoAnswer[] = "The device did not answer the battery query";

// Volts for the two reply bytes, low byte first: (b0 + 256 * b1) * 6 / 1024.
double BatteryVolts(std::uint8_t b0, std::uint8_t b1);

// What a battery query got within its bound.
struct TBatteryReply {
    std::string Bytes;  // the reply bytes that came, at most kBatteryReplySize
    // Bytes behind a whole reply when it came: read with it (Trailing) or left waiting.
    int Behind = 0;
    std::string Trailing;  // the bytes behind the reply that were read with it
    bool Whole() const { return Bytes.size() == kBatteryReplySize; }
};

// Work that a caller runs on the main thread inside a query's settling pause, right after its
// first purge (ortavo-query's look at what followed the reply before), given the pause's end:
// work that waits may wait until then and so be the pause. The pause still ends its settling
// time after that purge, or at once if the work took longer; what the work raises ends the
// query there.
using TDuringPause = std::function<void(std::chrono::steady_clock::time_point end)>;

// The battery query up to its reply, on an open port. Bytes still owed to an earlier query
// are waited for first, at most until their deadline, and dropped; then both buffers are
// purged, the query pauses and purges again, sends its command and waits at most
// kBatteryReplyTimeout for the two reply bytes. A reply that is not whole by then leaves
// the missing bytes owed. Bytes behind a whole reply come with it or stay waiting. Raises EComPort when a
// serial step fails or the command does not leave whole within the write time-out (code 2).
// duringPause, when given, runs in the pause.
TBatteryReply AskBattery(TComPort& port, const TDuringPause& duringPause = {});

// The window's battery query: AskBattery, and bytes behind the reply are discarded. Raises
// ENoAnswer (code 3, kBatteryNoAnswer) when the reply did not come whole.
double QueryBatteryVoltage(TComPort& port);

// Sends the firmware query on an open port and returns at once; the reply line reaches
// framer's OnPacket once the main thread handles the port's hand-overs. Bytes still owed to
// a battery query are waited for first, as AskBattery does. Raises code 2 when the command
// does not leave whole. duringPause, when given, runs in the pause.
void SendFirmwareQuery(TComPort& port, TComDataPacket& framer,
                       const TDuringPause& duringPause = {});

}  // namespace ortavo
