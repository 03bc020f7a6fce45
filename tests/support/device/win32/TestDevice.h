#pragma once
// The simulated device behind a port (SimulatedDevice.h) under Wine: it runs on the Linux
// side, behind a COM port of the prefix that ortavo-wine-ports lends this object for its
// lifetime; the port opens it by that name. Of the options it takes the replies, the mode,
// the extra bytes and the delay; a script comes through Script().

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/sim/SimOptions.h"
#include "tests/support/device/SimulatedDevice.h"
#include "tests/support/win32/WinePorts.h"

namespace ortavo::test {

class TTestDevice {
public:
    explicit TTestDevice(const sim::SimOptions& options = {})
        : com_(options.batteryRaw, "", ModeOf(options.mode)) {
        com_.SetFirmwareReply(options.firmwareReply);
        com_.SetExtraBytes(options.extraBytes);
        com_.SetDelay(static_cast<int>(options.delay.count()));
    }

    std::string PortName() const { return com_.Port(); }
    // The prefix maps COM10 to COM29 only: opening COM9 fails with error 2, as on Windows.
    static std::string MissingPort() { return "COM9"; }

    std::size_t CommandCount() { return static_cast<std::size_t>(com_.Commands()); }
    bool WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) {
        return com_.WaitForCommands(static_cast<int>(count), static_cast<int>(timeout.count()));
    }
    std::string Received() { return com_.Received(); }
    void Inject(const std::string& bytes) { com_.Inject(bytes); }
    void SetBatteryRaw(std::uint16_t raw) { com_.SetBatteryRaw(raw); }
    void SetMode(sim::SimMode mode) { com_.SetMode(ModeOf(mode)); }
    void SetDelay(std::chrono::milliseconds delay) { com_.SetDelay(static_cast<int>(delay.count())); }
    void SetFirmwareReply(const std::string& bytes) { com_.SetFirmwareReply(bytes); }
    // Plays script (ortavo-sim's --script form) from the next command on.
    void Script(const std::string& script) { com_.Script(script); }

private:
    // Both sides number the modes alike.
    static ComOnDevice::Mode ModeOf(sim::SimMode mode) {
        return static_cast<ComOnDevice::Mode>(static_cast<int>(mode));
    }

    ComOnDevice com_;
};

static_assert(SimulatedDevice<TTestDevice>);

}  // namespace ortavo::test
