/*
 * Parses a script from the outside in: replies at ";", chunks at ",", then delay and bytes at the
 * first ":". Split() trims every part, so the parsers compare and measure text without outer
 * blanks. A bad part raises SimUsageError through Fail(), and no partial script is returned.
 */
#include "tools/sim/SimScript.h"

#include "tools/sim/SimCommandLine.h"

#include <charconv>

namespace ortavo::sim {
namespace {

constexpr int kMaxDelayMs = 60'000;

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == text.npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        // Without a separator left, at is npos and substr() takes the rest. Empty parts are kept,
        // so an empty script or a trailing ";" reaches ParseReply() as "" and is refused.
        parts.push_back(Trimmed(text.substr(0, at)));
        if (at == text.npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

[[noreturn]] void Fail(std::string_view part, const char* why) {
    throw SimUsageError("--script: '" + std::string(part) + "' " + why);
}

ScriptChunk ParseChunk(std::string_view text) {
    const auto colon = text.find(':');
    const std::string_view delay = Trimmed(text.substr(0, colon));
    int ms = -1;
    const auto [end, error] = std::from_chars(delay.data(), delay.data() + delay.size(), ms);
    // from_chars() stops at the first character it cannot use, so "12x" parses as 12 and only the
    // end check refuses it.
    if (delay.empty() || error != std::errc() || end != delay.data() + delay.size() || ms < 0 ||
        ms > kMaxDelayMs) {
        Fail(text, "needs a delay from 0 to 60000 ms first");
    }
    ScriptChunk chunk{std::chrono::milliseconds{ms}, std::nullopt};
    // Without a colon bytes stays unset, which stands for the normal reply.
    if (colon != text.npos) {
        chunk.bytes = ParseHexBytes(Trimmed(text.substr(colon + 1)));
        if (chunk.bytes->empty()) {
            Fail(text, "has no bytes after its ':'");
        }
    }
    return chunk;
}

ScriptedReply ParseReply(std::string_view text) {
    if (text == "-") {
        return {};
    }
    if (text.empty()) {
        Fail(text, "is no reply (\"-\" sends none)");
    }
    ScriptedReply reply;
    for (const std::string_view chunk : Split(text, ',')) {
        reply.chunks.push_back(ParseChunk(chunk));
    }
    return reply;
}

}  // namespace

SimScript ParseScript(std::string_view text) {
    SimScript script;
    for (const std::string_view reply : Split(text, ';')) {
        script.push_back(ParseReply(reply));
    }
    return script;
}

}  // namespace ortavo::sim
