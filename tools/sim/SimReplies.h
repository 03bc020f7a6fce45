#pragma once
// The device's protocol without any I/O: finding commands in the received byte stream and
// deciding which bytes answer them, and when.

#include "tools/sim/SimOptions.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo::sim {

enum class SimCommand { Battery, Firmware };

// Finds the commands " 8\r" and " 9\r" in a byte stream that may arrive in any pieces and
// carry junk between them; anything else is ignored.
class CommandScanner {
public:
    std::vector<SimCommand> Feed(std::string_view bytes);
    void Reset();

private:
    char beforeLast_ = 0;
    char last_ = 0;
};

// The two battery bytes, low byte first.
std::string BatteryReply(std::uint16_t raw);

// One write of a reply: its bytes go out `after` the previous chunk of the same reply (or
// the command, for the first chunk).
struct ReplyChunk {
    std::chrono::milliseconds after{0};
    std::string bytes;

    bool operator==(const ReplyChunk&) const = default;
};

struct ReplyPlan {
    std::vector<ReplyChunk> chunks;
    bool startFlood = false;
    // The first chunk counts from the command even while an earlier reply is still going
    // out; a chunk never goes out before the chunks of earlier replies all the same. Else
    // the reply starts once the earlier one is out, as a device that is busy answers.
    bool fromCommand = false;

    bool operator==(const ReplyPlan&) const = default;
};

// The reply a command gets in normal mode.
std::string NormalReply(SimCommand command, const SimOptions& options);

// What the device sends for one command, but for a reply of a script. garbage is the junk
// Garbage mode sends.
ReplyPlan PlanReply(SimCommand command, const SimOptions& options, std::string_view garbage);

// The plan for a reply of a script (SimMode::Script); normalReply is what the command gets
// in normal mode.
ReplyPlan PlanScripted(const ScriptedReply& reply, const std::string& normalReply);

// Flood bytes: printable letters, never CR or LF; phase carries the pattern from one chunk
// to the next.
std::string FloodBytes(std::size_t count, std::size_t& phase);

}  // namespace ortavo::sim
