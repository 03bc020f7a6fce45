/*
 * Turns received bytes into commands and each command into a plan of timed chunks, sending nothing
 * itself. The scanner carries its last two bytes from call to call; planning depends only on the
 * arguments. Chunk times count from the chunk before, which is why scripted times are converted
 * here.
 */
#include "tools/sim/SimReplies.h"

#include <algorithm>

namespace ortavo::sim {

std::vector<SimCommand> CommandScanner::Feed(std::string_view bytes) {
    std::vector<SimCommand> commands;
    for (const char byte : bytes) {
        // A command may be spread over several calls: " " in one, "8\r" in the next. " 88\r" is no
        // command, since the byte before the last is not a blank.
        if (byte == '\r' && beforeLast_ == ' ' && (last_ == '8' || last_ == '9')) {
            commands.push_back(last_ == '8' ? SimCommand::Battery : SimCommand::Firmware);
        }
        beforeLast_ = last_;
        last_ = byte;
    }
    return commands;
}

void CommandScanner::Reset() {
    beforeLast_ = 0;
    last_ = 0;
}

std::string BatteryReply(std::uint16_t raw) {
    // 563 is 0x0233 and goes out as 33 02.
    return {static_cast<char>(raw & 0xFF), static_cast<char>(raw >> 8)};
}

std::string NormalReply(SimCommand command, const SimOptions& options) {
    return command == SimCommand::Battery ? BatteryReply(options.batteryRaw)
                                          : options.firmwareReply;
}

namespace {

std::vector<ReplyChunk> SingleBytes(const std::string& reply, std::chrono::milliseconds delay) {
    std::vector<ReplyChunk> chunks;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        // With a delay of 100 ms the six bytes of "V1.2\r\n" take 500 ms, the first going out at
        // once.
        chunks.push_back({i == 0 ? std::chrono::milliseconds{0} : delay, reply.substr(i, 1)});
    }
    return chunks;
}

}  // namespace

ReplyPlan PlanReply(SimCommand command, const SimOptions& options, std::string_view garbage) {
    const bool battery = command == SimCommand::Battery;
    std::string reply = NormalReply(command, options);
    switch (options.mode) {
        case SimMode::Normal:
        case SimMode::Script: break;  // beyond the script
        case SimMode::Silent: return {};
        case SimMode::OneByte:
            if (battery) {
                reply.resize(1);
            }
            break;
        case SimMode::Extra:
            if (battery) {
                reply += options.extraBytes;
            }
            break;
        case SimMode::Split: return {SingleBytes(reply, options.delay), false};
        case SimMode::Garbage: reply = garbage; break;
        case SimMode::Flood: return {{}, true};
        case SimMode::Slow:
            // An empty reply yields no chunk at all, so no plan holds a chunk without bytes.
            if (reply.empty()) {
                return {};
            }
            return {{{options.delay, reply}}, false};
    }
    if (reply.empty()) {
        return {};
    }
    return {{{std::chrono::milliseconds{0}, reply}}, false};
}

ReplyPlan PlanScripted(const ScriptedReply& reply, const std::string& normalReply) {
    ReplyPlan plan;
    plan.fromCommand = true;
    std::chrono::milliseconds last{0};
    for (const ScriptChunk& chunk : reply.chunks) {
        const std::string bytes = chunk.bytes.value_or(normalReply);
        // Written as the time after the command; the plan counts from the chunk before.
        const auto at = std::max(chunk.at, last);
        // Times 0, 1300, 1000 become waits of 0, 1300, 0: a chunk written too early follows its
        // predecessor at once. An empty chunk is dropped and leaves last alone, so the next wait
        // still counts from a chunk that is sent.
        if (!bytes.empty()) {
            plan.chunks.push_back({at - last, bytes});
            last = at;
        }
    }
    return plan;
}

std::string FloodBytes(std::size_t count, std::size_t& phase) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        // phase must be below 26 on entry, and the step below keeps it there. 64 bytes from phase
        // 0 leave 12, so the next chunk starts with 'M'.
        byte = static_cast<char>('A' + phase);
        phase = (phase + 1) % 26;
    }
    return bytes;
}

}  // namespace ortavo::sim
