#pragma once
// The device fixture of the query contract (QueriesOnDevice.h) on Linux: the simulated
// device in this process, on a pseudo-terminal of its own. SetFirmwareReply (exactly these
// bytes, from the next command on) serves the Linux-only cases beside the contract.

#include "QueriesOnDevice.h"
#include "SimDevice.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace ortavo::test {

class SimOnPty {
public:
    SimOnPty() { device_.Start(); }

    std::string Name() const { return device_.SlavePath(); }
    void SetBatteryRaw(std::uint16_t raw) { device_.SetBatteryRaw(raw); }
    void SetMode(DeviceMode mode) { device_.SetMode(SimModeOf(mode)); }
    void SetDelay(std::chrono::milliseconds delay) { device_.SetDelay(delay); }
    void SetFirmwareReply(const std::string& bytes) { device_.SetFirmwareReply(bytes); }
    std::string Received() const { return device_.Received(); }
    void Inject(const std::string& bytes) { device_.Inject(bytes); }
    bool WaitForCommands(int count, std::chrono::milliseconds bound) const {
        return device_.WaitForCommands(static_cast<std::size_t>(count), bound);
    }

private:
    static sim::SimMode SimModeOf(DeviceMode mode) {
        switch (mode) {
            case DeviceMode::Silent: return sim::SimMode::Silent;
            case DeviceMode::OneByte: return sim::SimMode::OneByte;
            case DeviceMode::Extra: return sim::SimMode::Extra;
            case DeviceMode::Split: return sim::SimMode::Split;
            case DeviceMode::Normal: break;
        }
        return sim::SimMode::Normal;
    }

    sim::SimDevice device_;
};

}  // namespace ortavo::test
