#pragma once
// The device's side of a serial line that a port under test opens, in the one form the
// port's contract cases use on every backend: a pseudo-terminal on Linux, a COM port with a
// pseudo-terminal behind it under Wine. Each object is a fresh line; the test plays the
// device on it.
//
// Where the backends report a failure with their own system error numbers, or their waits
// cost different amounts of CPU, the fixture names the value:
//   MissingNames()  names that SetPort takes but that have no device behind them
//   kNotFound       the error number of opening one of them
//   kNoDevice       asking the system about a port that was never opened
//   kBusy           opening a port that another handle holds
//   kInvalid        a setting the system refuses
//   kHangUp         the failure of a hung-up line (none: any number above 0)
//   kPromptMs       how long a few calls that must not wait may take
//   kWaitCpuMs      CPU a wait of about 200 ms for bytes may take
//   kIdleCpuMs      CPU an open port may take in 300 ms with nothing to do

#include <chrono>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::test {

template <typename Line>
concept LineFixture =
    std::default_initializable<Line> &&
    requires(Line line, const std::string& bytes, std::size_t size, std::chrono::milliseconds bound) {
        { line.PortName() } -> std::convertible_to<std::string>;  // what SetPort takes
        line.Write(bytes);
        // Whatever arrives at the device within bound, up to size bytes; returns early once
        // size bytes are there.
        { line.Read(size, bound) } -> std::same_as<std::string>;
        { line.Read(size) } -> std::same_as<std::string>;  // within 2 s
        line.HangUp();  // as an unplugged device would
        { line.SlaveWaiting() } -> std::convertible_to<int>;  // bytes in the terminal's input queue
        { Line::MissingNames() } -> std::same_as<std::vector<std::string>>;
        { Line::kNotFound } -> std::convertible_to<int>;
        { Line::kNoDevice } -> std::convertible_to<int>;
        { Line::kBusy } -> std::convertible_to<int>;
        { Line::kInvalid } -> std::convertible_to<int>;
        { Line::kHangUp } -> std::convertible_to<std::optional<int>>;
        { Line::kPromptMs } -> std::convertible_to<double>;
        { Line::kWaitCpuMs } -> std::convertible_to<double>;
        { Line::kIdleCpuMs } -> std::convertible_to<double>;
    };

}  // namespace ortavo::test
