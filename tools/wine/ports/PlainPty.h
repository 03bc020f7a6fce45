#pragma once
// A pseudo-terminal that a Windows test plays through the helper: the test writes and reads
// the master side, and the helper keeps a slave descriptor of its own so that the terminal's
// settings and input queue can be read back while the port has it open, and after.
// Failures raise std::system_error.

#include "tools/wine/WinePortsProtocol.h"

#include <string>

namespace ortavo::wineports {

class TPlainPty {
public:
    TPlainPty();
    ~TPlainPty();
    TPlainPty(const TPlainPty&) = delete;
    TPlainPty& operator=(const TPlainPty&) = delete;

    const std::string& SlavePath() const { return path_; }
    void Write(const std::string& bytes);
    // What arrives within timeoutMs, up to size bytes; returns early once size are there.
    std::string Read(int size, int timeoutMs);
    void HangUp();
    int SlaveWaiting() const;
    TSlaveLine SlaveLine() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace ortavo::wineports
