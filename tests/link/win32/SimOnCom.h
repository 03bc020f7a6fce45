#pragma once
// The device fixture of the query contract (QueriesOnDevice.h) under Wine: the simulated
// device on the Linux side, behind a COM port that ortavo-wine-ports lends.

#include "QueriesOnDevice.h"
#include "WinePorts.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace ortavo::test {

class SimOnCom {
public:
    std::string Name() const { return device_.Port(); }
    void SetBatteryRaw(std::uint16_t raw) { device_.SetBatteryRaw(raw); }
    void SetMode(DeviceMode mode) { device_.SetMode(ModeOf(mode)); }
    void SetDelay(std::chrono::milliseconds delay) { device_.SetDelay(static_cast<int>(delay.count())); }
    std::string Received() { return device_.Received(); }
    void Inject(const std::string& bytes) { device_.Inject(bytes); }
    bool WaitForCommands(int count, std::chrono::milliseconds bound) {
        return device_.WaitForCommands(count, static_cast<int>(bound.count()));
    }

private:
    static ComOnDevice::Mode ModeOf(DeviceMode mode) {
        switch (mode) {
            case DeviceMode::Silent: return ComOnDevice::Silent;
            case DeviceMode::OneByte: return ComOnDevice::OneByte;
            case DeviceMode::Extra: return ComOnDevice::Extra;
            case DeviceMode::Split: return ComOnDevice::Split;
            case DeviceMode::Normal: break;
        }
        return ComOnDevice::Normal;
    }

    ComOnDevice device_;
};

}  // namespace ortavo::test
