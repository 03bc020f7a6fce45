#pragma once
// The port contract's line under Wine: a COM port with a pseudo-terminal behind it, whose
// master side the test plays through ortavo-wine-ports.

#include "tests/support/win32/WinePorts.h"

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::test {

class ComLine {
public:
    std::string PortName() const { return com_.Port(); }
    void Write(const std::string& bytes) { com_.Write(bytes); }
    std::string Read(std::size_t size, std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) {
        return com_.Read(static_cast<int>(size), static_cast<int>(bound.count()));
    }
    void HangUp() { com_.HangUp(); }
    int SlaveWaiting() { return com_.SlaveWaiting(); }
    ComOnPty& Com() { return com_; }

    // The prefix maps COM10 to COM29 only.
    static std::vector<std::string> MissingNames() { return {"COM9", "COM99", "ORTAVO0"}; }
    static constexpr int kNotFound = ERROR_FILE_NOT_FOUND;
    static constexpr int kNoDevice = ERROR_INVALID_HANDLE;
    static constexpr int kBusy = ERROR_ACCESS_DENIED;  // the port is opened exclusively
    static constexpr int kInvalid = ERROR_INVALID_PARAMETER;
    // The driver's own number for a device gone away: whatever it is, it is one.
    static constexpr std::optional<int> kHangUp = std::nullopt;
    // Wine's waits cost more, and its own wait for line events polls the device, which costs
    // it a few per cent on a busy machine; a thread that spun would take the whole time.
    static constexpr double kPromptMs = 500;
    static constexpr double kWaitCpuMs = 100;
    static constexpr double kIdleCpuMs = 90;

private:
    ComOnPty com_;
};

}  // namespace ortavo::test
