#pragma once
// A text log of the bytes that cross the simulated line, one line per read or write:
//   2026-12-30T02:40:01.123456Z 12345.678901 rx 20 38 0D
// real time (UTC), monotonic seconds, direction, the bytes in hexadecimal. Every line is
// flushed at once so that a reader sees it while the device runs.

#include <cstdio>
#include <string>
#include <string_view>

namespace ortavo::sim {

class ByteLog {
public:
    ByteLog() = default;
    ByteLog(const ByteLog&) = delete;
    ByteLog& operator=(const ByteLog&) = delete;
    ~ByteLog();

    // Creates the file, emptying it or (append) adding to it; raises std::system_error
    // when it cannot, and std::runtime_error, without waiting, when path names anything but
    // a regular file (a FIFO, a device, a folder).
    void Open(const std::string& path, bool append = false);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // direction is "rx", "tx" or an event word; no-op while closed.
    void Write(std::string_view direction, std::string_view bytes);

    // The hexadecimal form used in the log: "20 38 0D".
    static std::string Hex(std::string_view bytes);

private:
    std::FILE* file_ = nullptr;
};

}  // namespace ortavo::sim
