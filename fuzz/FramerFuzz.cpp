// The framer fed any bytes in any chunk split. It must deliver what a reference framer,
// written from the framing rule, delivers for the same chunks; and while no line reaches the
// buffer limit, the lines must not depend on the split at all.
//
// Input: a byte of flags (bit 0: StopString CR LF, else empty; bit 1: set the same StopString
// again before every chunk, which must keep a line begun), up to 32 chunk lengths cycled
// through, then the bytes.

#include "link/ComDataPacket.h"
#include "fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ortavo::TComDataPacket;

constexpr std::size_t kBufferLimit = 1024;

// Append the chunk; cut off every line before a CR LF; a rest of 1024 bytes or more is
// dropped. Without a stop string every chunk is a line of its own.
class ReferenceFramer {
public:
    explicit ReferenceFramer(std::string stop) : stop_(std::move(stop)) {}

    void Feed(std::string_view chunk) {
        if (stop_.empty()) {
            lines_.emplace_back(chunk);
            return;
        }
        buffer_ += chunk;
        for (auto at = buffer_.find(stop_); at != std::string::npos; at = buffer_.find(stop_)) {
            lines_.push_back(buffer_.substr(0, at));
            buffer_.erase(0, at + stop_.size());
        }
        if (buffer_.size() >= kBufferLimit) {
            buffer_.clear();
            dropped_ = true;
        }
    }

    const std::vector<std::string>& Lines() const { return lines_; }
    bool Dropped() const { return dropped_; }

private:
    std::string stop_;
    std::string buffer_;
    std::vector<std::string> lines_;
    bool dropped_ = false;
};

class FramerUnderTest {
public:
    FramerUnderTest(const std::string& stop, bool resetStop) : stop_(stop), resetStop_(resetStop) {
        framer_.SetStopString(stop);
        framer_.OnPacket = [this](TComDataPacket*, const std::string& line) {
            lines_.push_back(line);
        };
    }

    void Feed(std::string_view chunk) {
        if (resetStop_)
            framer_.SetStopString(stop_);
        framer_.RxBuf(chunk.data(), chunk.size());
    }

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    TComDataPacket framer_;
    std::string stop_;
    bool resetStop_;
    std::vector<std::string> lines_;
};

std::vector<std::string_view> Split(std::string_view bytes,
                                    const std::vector<std::size_t>& lengths) {
    std::vector<std::string_view> chunks;
    for (std::size_t i = 0; !bytes.empty(); ++i) {
        const std::size_t length = lengths.empty() ? bytes.size() : lengths[i % lengths.size()];
        chunks.push_back(bytes.substr(0, length));
        bytes.remove_prefix(std::min(length, bytes.size()));
    }
    return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    const std::string stop = (flags & 1u) ? "\r\n" : "";
    const bool resetStop = (flags & 2u) != 0;
    std::vector<std::size_t> lengths(input.ConsumeIntegralInRange<std::size_t>(0, 32));
    for (auto& length : lengths)
        length = input.ConsumeIntegralInRange<std::size_t>(1, 3 * kBufferLimit);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const auto chunks = Split(bytes, lengths);

    FramerUnderTest split(stop, resetStop);
    ReferenceFramer reference(stop);
    for (const auto chunk : chunks) {
        split.Feed(chunk);
        reference.Feed(chunk);
        FUZZ_CHECK(split.Lines().size() == reference.Lines().size());
    }
    FUZZ_CHECK(split.Lines() == reference.Lines());

    if (stop.empty())
        return 0;
    FramerUnderTest whole(stop, false);
    ReferenceFramer wholeReference(stop);
    if (!bytes.empty()) {
        whole.Feed(bytes);
        wholeReference.Feed(bytes);
    }
    FUZZ_CHECK(whole.Lines() == wholeReference.Lines());
    if (!reference.Dropped() && !wholeReference.Dropped())
        FUZZ_CHECK(split.Lines() == whole.Lines());
    return 0;
}
