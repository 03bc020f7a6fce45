#pragma once
// How the simulated device behaves: what it answers and which fault it plays.

#include "tools/sim/SimScript.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo::sim {

enum class SimMode {
    Normal,   // answers every command
    Silent,   // answers nothing
    OneByte,  // battery reply cut to its first byte; firmware as normal
    Extra,    // battery reply followed by SimOptions::extraBytes; firmware as normal
    Split,    // every reply byte written on its own, SimOptions::delay apart
    Garbage,  // junk instead of every reply
    Flood,    // the first command starts an endless stream of bytes without CR LF
    Slow,     // every reply written whole after SimOptions::delay
    Script,   // the commands answered as SimOptions::script says, in the order they come
};

// The command-line name of a mode ("one-byte" for OneByte) and back.
std::string_view SimModeName(SimMode mode);
std::optional<SimMode> SimModeFromName(std::string_view name);

// The raw battery value for a voltage: round(volts * 1024 / 6), clamped to 0..65535.
std::uint16_t VoltsToRaw(double volts);

// The firmware reply for a version text: the text followed by CR LF.
std::string FirmwareLine(std::string_view text);

struct SimOptions {
    std::uint16_t batteryRaw = 512;                    // 3.00 V, sent as 00 02
    std::string firmwareReply = FirmwareLine("V1.2");  // whole reply bytes, CR LF included
    SimMode mode = SimMode::Normal;
    std::chrono::milliseconds delay{100};  // Split: between bytes; Slow: before the reply
    unsigned hangUpAfter = 0;  // the Nth command closes the pty instead of being answered; 0: never
    std::string extraBytes = "\xAA\x55";
    SimScript script;  // Script: one reply per command; commands beyond it answered normally
    std::optional<std::string> garbage;  // unset: kGarbageLength random bytes, never CR or LF
    std::string linkPath;                // empty: no symbolic link
    std::string logPath;                 // empty: no log

    // Flood: floodChunk bytes every floodInterval, so the stream is bounded in rate.
    std::size_t floodChunk = 64;
    std::chrono::milliseconds floodInterval{10};

    static constexpr std::size_t kGarbageLength = 8;
};

}  // namespace ortavo::sim
