// The framer's throughput for chunks of 1, 64 and 4096 bytes of firmware-like lines, and for
// one long line arriving a byte at a time, as a slow line hands it over: each byte is searched
// for the stop string with an ever fuller buffer, so the figure must not fall with the line's
// length.

#include "bench/BenchSetup.h"
#include "link/ComDataPacket.h"
#include "bench/Summary.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace ortavo::bench {
namespace {

std::string Lines(std::size_t size) {
    const std::string line = "V1.2 firmware line of text...\r\n";
    std::string text;
    while (text.size() < size)
        text += line;
    return text;
}

// Lines of length bytes and their CR LF, about size bytes in all.
std::string LongLines(std::size_t length, std::size_t size) {
    const std::string line = std::string(length, 'x') + "\r\n";
    std::string text;
    while (text.size() < size)
        text += line;
    return text;
}

double MegabytesPerSecond(const std::string& text, std::size_t chunk) {
    TComDataPacket framer;
    framer.SetStopString("\r\n");
    std::size_t delivered = 0;
    framer.OnPacket = [&](TComDataPacket*, const std::string& line) {
        delivered += line.size() + 2;
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < text.size(); at += chunk)
        framer.RxBuf(text.data() + at, std::min(chunk, text.size() - at));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (delivered != text.size())
        std::printf("  (framer lost bytes: %zu of %zu)\n", delivered, text.size());
    return static_cast<double>(text.size()) / 1e6 / s;
}

}  // namespace

void RunFramerSpeed(bool quick) {
    const std::string text = Lines(quick ? (4u << 20) : (32u << 20));
    std::printf("\nFramer, %zu MB of 31-byte lines, 5 runs\n", text.size() >> 20);
    std::printf("  %-24s %s\n", "chunk", "MB/s min/median/max");
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{64}, std::size_t{4096}}) {
        std::vector<double> speeds;
        for (int run = 0; run < 5; ++run)
            speeds.push_back(MegabytesPerSecond(text, chunk));
        std::printf("  %-24zu %s\n", chunk, Summary::Of(speeds).Text(0).c_str());
    }
    const std::size_t size = quick ? (1u << 20) : (8u << 20);
    std::printf("  one line byte by byte, %zu MB, by its length: MB/s min/median/max\n",
                size >> 20);
    for (const std::size_t length : {std::size_t{16}, std::size_t{128}, std::size_t{1000}}) {
        const std::string lines = LongLines(length, size);
        std::vector<double> speeds;
        for (int run = 0; run < 5; ++run)
            speeds.push_back(MegabytesPerSecond(lines, 1));
        std::printf("  %-24s %s\n", (std::to_string(length) + " bytes").c_str(),
                    Summary::Of(speeds).Text(0).c_str());
    }
}

}  // namespace ortavo::bench
