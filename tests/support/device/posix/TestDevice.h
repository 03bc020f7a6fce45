#pragma once
// The simulated device behind a port (SimulatedDevice.h) on Linux: it runs in the test's own
// process on a pseudo-terminal, which the port opens by its path; the Windows build has a
// form of the same name on a COM port of the Wine prefix.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "tools/sim/SimDevice.h"
#include "tests/support/device/SimulatedDevice.h"

namespace ortavo::test {

class TTestDevice {
public:
    explicit TTestDevice(sim::SimOptions options = {}) : sim_(std::move(options)) {
        sim_.Start();
    }

    std::string PortName() const { return sim_.SlavePath(); }
    // A name of the same kind that nothing answers to: opening it fails with error 2.
    static std::string MissingPort() { return "/nonexistent/ortavo"; }

    std::size_t CommandCount() const { return sim_.CommandCount(); }
    bool WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
        return sim_.WaitForCommands(count, timeout);
    }
    std::string Received() const { return sim_.Received(); }
    void Inject(const std::string& bytes) { sim_.Inject(bytes); }
    void SetBatteryRaw(std::uint16_t raw) { sim_.SetBatteryRaw(raw); }
    void SetMode(sim::SimMode mode) { sim_.SetMode(mode); }
    void SetDelay(std::chrono::milliseconds delay) { sim_.SetDelay(delay); }
    void SetFirmwareReply(const std::string& bytes) { sim_.SetFirmwareReply(bytes); }
    // Plays script (ortavo-sim's --script form) from the next command on.
    void Script(const std::string& script) { sim_.SetScript(sim::ParseScript(script)); }

    // The device itself, for the cases that only a device in this process can show: its
    // clients' closes, and the pty's path for a second descriptor, a link or a watch.
    sim::SimDevice& Simulator() { return sim_; }

private:
    sim::SimDevice sim_;
};

static_assert(SimulatedDevice<TTestDevice>);

}  // namespace ortavo::test
