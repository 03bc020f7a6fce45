#include "link/posix/PortName.h"

#include <cctype>
#include <system_error>

namespace ortavo {
namespace {

// The n of "COMn" with n >= 1, or 0 when name is not of that form. Longer numbers than any
// system has serial ports are not COM names either.
long ComNumber(const std::string& name) {
    constexpr std::size_t kMaxDigits = 6;
    if (name.size() < 4 || name.size() > 3 + kMaxDigits)
        return 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    }
    long number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Any entry at all, a dangling link included: the name is taken then.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

std::string DevicePathOf(const std::string& portName, const std::filesystem::path& devRoot,
                         const std::vector<std::filesystem::path>& virtualPortsFolders) {
    if (portName.empty())
        return {};
    if (portName.front() == '/')
        return portName;
    if (const long number = ComNumber(portName); number >= 1)
        return (devRoot / ("ttyS" + std::to_string(number - 1))).string();
    if (portName.find('/') != std::string::npos)
        return {};
    const std::filesystem::path inDev = devRoot / portName;
    if (!Exists(inDev)) {
        for (const std::filesystem::path& folder : virtualPortsFolders) {
            if (Exists(folder / portName))
                return (folder / portName).string();
        }
    }
    return inDev.string();
}

}  // namespace ortavo
