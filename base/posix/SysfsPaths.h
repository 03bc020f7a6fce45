#pragma once
// The two steps of every walk through sysfs: where a link such as subsystem or driver leads,
// and whether a device found by following links still lies in the folder the walk keeps to.
// The device rules (TerminalKind.h) and the port listing walk the same tree and must agree.

#include <filesystem>
#include <string>

namespace ortavo {

// Whether path is folder or lies below it, by whole path elements (/sys/devicesX is not
// below /sys/devices). Compared as written: both sides should be canonical.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// The last part of a symbolic link's target, which names the bus, class or driver that a
// subsystem or driver link leads to; empty when link cannot be read as a symbolic link.
std::string LinkTargetName(const std::filesystem::path& link);

}  // namespace ortavo
