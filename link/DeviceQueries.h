#pragma once
// The two queries the device answers: a blank, the query's digit and a carriage return.

#include <array>
#include <cstdint>
#include <string>

namespace ortavo {

class TComPort;
class TComDataPacket;

inline constexpr char kBatteryCommand[] = " 8\r";
inline constexpr char kFirmwareCommand[] = " 9\r";
inline constexpr int kBatteryReplyTimeoutMs = 1000;
// After a battery query has timed out, the bytes still owed to it are dropped when they
// arrive within this time.
inline constexpr int kLateReplyGraceMs = 2000;

// Volts for the two reply bytes, low byte first: (b0 + 256 * b1) * 6 / 1024.
double BatteryVolts(std::uint8_t b0, std::uint8_t b1);

// Asks an open port for the battery voltage and waits for the two-byte reply, at most
// kBatteryReplyTimeoutMs after the command went out. Returns volts. Raises EComPort when a
// serial step fails, the command does not leave whole within the write time-out (code 2) or
// the device does not answer in time.
double QueryBatteryVoltage(TComPort& port);

// The same query, returning the two reply bytes as they came, low byte first.
std::array<std::uint8_t, 2> QueryBatteryReply(TComPort& port);

// Sends the firmware query on an open port and returns at once; the reply line reaches
// framer's OnPacket once the main thread handles the port's hand-overs. Raises code 2 when
// the command does not leave whole.
void SendFirmwareQuery(TComPort& port, TComDataPacket& framer);

}  // namespace ortavo
