#pragma once
// The simulated device behind a port, in the one form that every test of a backend talks
// to (TTestDevice, in posix/ and win32/): on Linux in the test's own process on a
// pseudo-terminal, under Wine on the Linux side behind a COM port of the prefix. Each object
// is a fresh device that answers as ortavo-sim does by default (3.00 V, "V1.2" CR LF).
//
//   PortName()            what the port opens (SetPort) to reach it
//   MissingPort()         a name of the same kind that nothing answers to (error 2)
//   SetBatteryRaw, SetMode, SetDelay, SetFirmwareReply (exactly these bytes), Script
//                         (ortavo-sim's --script form): from the next command on
//   Received()            every byte it got; CommandCount(), WaitForCommands(count, bound)
//                         the commands it counted, the latter within bound
//   Inject(bytes)         sends bytes of its own at once

#include "tools/sim/SimOptions.h"

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ortavo::test {

template <typename Device>
concept SimulatedDevice =
    std::default_initializable<Device> &&
    requires(Device device, const std::string& bytes, std::uint16_t raw, sim::SimMode mode,
             std::chrono::milliseconds bound, std::size_t count) {
        { device.PortName() } -> std::convertible_to<std::string>;
        { Device::MissingPort() } -> std::convertible_to<std::string>;
        device.SetBatteryRaw(raw);
        device.SetMode(mode);
        device.SetDelay(bound);
        device.SetFirmwareReply(bytes);
        device.Script(bytes);
        { device.Received() } -> std::same_as<std::string>;
        { device.CommandCount() } -> std::convertible_to<std::size_t>;
        { device.WaitForCommands(count, bound) } -> std::same_as<bool>;
        device.Inject(bytes);
    };

}  // namespace ortavo::test
