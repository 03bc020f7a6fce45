// Framing cost per byte must not grow with what the buffer already holds: compare the
// bytes-per-second figures across the arguments of each benchmark.

#include "ComDataPacket.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using ortavo::TComDataPacket;

// One line of state.range(0) bytes arriving a byte at a time, as a slow line hands it over:
// every byte is searched with a buffer that is ever fuller.
void LongLineByteByByte(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const std::string line = std::string(length, 'x') + "\r\n";
    TComDataPacket framer;
    framer.SetStopString("\r\n");
    std::size_t delivered = 0;
    framer.OnPacket = [&](TComDataPacket*, const std::string& l) { delivered += l.size(); };
    for (auto _ : state) {
        for (const char& c : line)
            framer.RxBuf(&c, 1);
    }
    benchmark::DoNotOptimize(delivered);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(LongLineByteByByte)->Arg(16)->Arg(128)->Arg(1000);

// state.range(0) lines of 30 bytes in one chunk: delivering a line must not move the rest.
void ManyLinesInOneChunk(benchmark::State& state) {
    std::string chunk;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        chunk += "V1.2 firmware line of text...\r\n";
    TComDataPacket framer;
    framer.SetStopString("\r\n");
    std::size_t lines = 0;
    framer.OnPacket = [&](TComDataPacket*, const std::string&) { ++lines; };
    for (auto _ : state)
        framer.RxBuf(chunk.data(), chunk.size());
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(ManyLinesInOneChunk)->Arg(8)->Arg(512)->Arg(32768);

}  // namespace

BENCHMARK_MAIN();
