#pragma once
// The port contract's line on Linux: a pseudo-terminal whose master side the test plays.

#include "tests/support/posix/PtyPair.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::test {

class PtyLine {
public:
    std::string PortName() const { return pty_.Path(); }
    void Write(const std::string& bytes) { pty_.Write(bytes); }
    std::string Read(std::size_t size, std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) {
        return pty_.Read(size, static_cast<int>(bound.count()));
    }
    void HangUp() { pty_.CloseMaster(); }
    int SlaveWaiting() const { return pty_.SlaveWaiting(); }

    // A bare name is looked up under /dev.
    static std::vector<std::string> MissingNames() {
        return {"/dev/ortavo-no-such-port", "ortavo-no-such-port", ""};
    }
    static constexpr int kNotFound = ENOENT;
    static constexpr int kNoDevice = EBADF;
    static constexpr int kBusy = EWOULDBLOCK;  // the other holder's flock
    static constexpr int kInvalid = EINVAL;
    static constexpr std::optional<int> kHangUp = EIO;
    static constexpr double kPromptMs = 100;
    static constexpr double kWaitCpuMs = 50;
    static constexpr double kIdleCpuMs = 20;

private:
    PtyPair pty_;
};

}  // namespace ortavo::test
