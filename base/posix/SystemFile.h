#pragma once
// Small files that the kernel writes: sysfs attributes, the tables in /proc.

#include <filesystem>
#include <optional>
#include <string>

namespace ortavo {

// The file's whole text, or nullopt when it cannot be read. Only a regular file is opened,
// and without blocking: a FIFO or a device in its place (a damaged or planted tree) must
// neither stall the caller nor be woken or reset by an opening.
std::optional<std::string> ReadSystemFile(const std::filesystem::path& file);

}  // namespace ortavo
