#pragma once
// The bytes that follow a reply without a pause: a device that sends more than a reply (a
// stream, junk, a reply of another command) shows here rather than as a plausible reading.

#include "link/ComPort.h"

#include <chrono>
#include <string>

namespace ortavo::query {

// A few character times at the line's speed and framing, at least a millisecond: a byte
// that comes within it after the last one belongs to the same burst.
std::chrono::milliseconds QuietWindow(const TLineSettings& line);

// Reads what is waiting and what follows until the line has been quiet for quiet, at most
// kMaxTrailingBytes bytes and kMaxTrailingTime; what keeps coming beyond is purged. The first
// wait lasts firstQuiet: what is left of the window when part of it has passed already.
// readAlready: bytes of the burst that were read with the reply just now. Raises what the
// port's wait, read or purge raises.
std::string ReadTrailingBytes(TComPort& port, std::chrono::milliseconds quiet,
                              std::chrono::milliseconds firstQuiet, std::string readAlready = {});
inline std::string ReadTrailingBytes(TComPort& port, std::chrono::milliseconds quiet) {
    return ReadTrailingBytes(port, quiet, quiet);
}

inline constexpr std::size_t kMaxTrailingBytes = 256;
inline constexpr std::chrono::milliseconds kMaxTrailingTime{1000};

}  // namespace ortavo::query
