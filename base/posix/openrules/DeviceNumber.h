#pragma once
// Device numbers as the kernel writes them ("4:64" in /proc/consoles and in a sysfs dev
// file), and the one kind of terminal that is known by its number alone.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo {

// "MAJ:MIN" in decimal, nothing before or after it but a line end; nullopt otherwise.
std::optional<dev_t> ParseDeviceNumber(std::string_view text);
std::string DeviceNumberText(dev_t device);

// The number in a sysfs tty folder's dev file (class/tty/NAME/dev).
std::optional<dev_t> TtyDeviceNumber(const std::filesystem::path& ttyFolder);

// A Unix98 pseudo-terminal slave (/dev/pts/N): a character device of the majors 136 to 143.
// They have no sysfs entry, so their number is all there is to know them by.
bool IsPseudoTerminalSlave(dev_t device);
bool IsPseudoTerminalSlave(const struct stat& info);

}  // namespace ortavo
