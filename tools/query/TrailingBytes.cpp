/*
 * Derives from the line's framing and speed the pause that ends a burst, then collects bytes until
 * such a pause, the size cap or the deadline.
 */
#include "tools/query/TrailingBytes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ortavo::query {
namespace {

constexpr double kQuietCharacters = 4;

double StopBits(TStopBits bits) {
    switch (bits) {
        case TStopBits::sbOneStopBit: return 1;
        case TStopBits::sbOne5StopBits: return 1.5;
        case TStopBits::sbTwoStopBits: return 2;
    }
    return 2;
}

// Start bit, data bits, parity bit, stop bits.
double CharacterBits(const TLineSettings& line) {
    // Relies on the enumerators counting up from five data bits: value 3 means 8.
    const int data = 5 + static_cast<int>(line.DataBits);
    const int parity = line.Parity.Bits == TParityBits::prNone ? 0 : 1;
    return 1 + data + parity + StopBits(line.StopBits);
}

}  // namespace

// At speed 9600 with 8 data bits, no parity and one stop bit, 4 * 10 * 1000 / 9600 is 4.17,
// rounded up to 5 ms.
std::chrono::milliseconds QuietWindow(const TLineSettings& line) {
    const double speed = std::max(line.Speed(), 1);
    const double ms = kQuietCharacters * CharacterBits(line) * 1000 / speed;
    return std::chrono::milliseconds(std::max(1LL, static_cast<long long>(std::ceil(ms))));
}

std::string ReadTrailingBytes(TComPort& port, std::chrono::milliseconds quiet,
                              std::chrono::milliseconds firstQuiet, std::string readAlready) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so that a steady stream cannot push the end back.
    const Clock::time_point end = Clock::now() + kMaxTrailingTime;
    std::string bytes = std::move(readAlready);
    for (std::chrono::milliseconds wait = firstQuiet;; wait = quiet) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        // readAlready counts towards the cap but is not cut when it already exceeds it.
        if (left.count() <= 0 || bytes.size() >= kMaxTrailingBytes) {
            port.PurgeBuffers(true, false);
            return bytes;
        }
        if (!port.WaitForReceived(1, std::min(wait, left)))
            return bytes;
        char chunk[kMaxTrailingBytes];
        // The check above leaves room for at least one byte, and chunk holds the most that can be
        // asked for.
        const int got = port.ReadBytes(chunk, static_cast<int>(kMaxTrailingBytes - bytes.size()));
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace ortavo::query
