#pragma once
// A scripted device: for each command, in the order the commands come, which bytes go out
// and how long after the command. A test of timing writes its timeline as one such script.
//
// Text form, one reply per command, separated by ";":
//   -               no reply
//   MS              the command's normal reply, MS milliseconds after the command
//   MS:HEX          these bytes, MS milliseconds after the command
// and several chunks of one reply separated by ",": "0:22, 1300:00". Blanks around the
// parts do not matter. Commands beyond the script get their normal reply at once.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo::sim {

struct ScriptChunk {
    std::chrono::milliseconds at{0};   // after the command
    std::optional<std::string> bytes;  // none: the command's normal reply

    bool operator==(const ScriptChunk&) const = default;
};

// No chunks: no reply.
struct ScriptedReply {
    std::vector<ScriptChunk> chunks;

    bool operator==(const ScriptedReply&) const = default;
};

using SimScript = std::vector<ScriptedReply>;

// Raises SimUsageError for text that is no script.
SimScript ParseScript(std::string_view text);

}  // namespace ortavo::sim
