#include "registry/posix/SysfsDevice.h"

#include "base/posix/SysfsPaths.h"
#include "base/posix/SystemFile.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

// The bus of the serial core's own port and controller devices, which sit between a UART's
// real device and its tty; their drivers ("port", "ctrl") say nothing to the operator.
constexpr std::string_view kSerialCoreBus = "serial-base";

}  // namespace

std::optional<std::string> ReadSysfsAttribute(const fs::path& file) {
    std::optional<std::string> line = ReadSystemFile(file);
    if (!line)
        return std::nullopt;
    line->resize(std::min(line->find('\n'), line->size()));
    while (!line->empty() && (line->back() == '\r' || line->back() == ' '))
        line->pop_back();
    return line;
}

std::string SysfsAttribute(const fs::path& file) {
    return ReadSysfsAttribute(file).value_or(std::string());
}

fs::path UartDriverDevice(fs::path device, const fs::path& devicesRoot) {
    const fs::path own = device;
    while (LinkTargetName(device / "subsystem") == kSerialCoreBus && IsWithin(device, devicesRoot))
        device = device.parent_path();
    std::error_code error;
    return fs::exists(device / "driver", error) ? device : own;
}

std::optional<fs::path> UsbDeviceOf(fs::path device, const fs::path& devicesRoot) {
    for (; IsWithin(device, devicesRoot) && device != devicesRoot; device = device.parent_path()) {
        std::error_code error;
        if (fs::exists(device / "idVendor", error) && fs::exists(device / "idProduct", error))
            return device;
    }
    return std::nullopt;
}

}  // namespace ortavo
