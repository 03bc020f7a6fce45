#pragma once
// STAND-IN until the reports branch lands (its PortArrival.* replaces this file at merge).
// Waiting for a port that is not there yet: woken by the file system's events on the folders
// its name leads through, never by polling.

#include "SystemRoots.h"
#include "VirtualPortsFolder.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ortavo::query {

enum class TArrival { Present, TimedOut, Stopped };

// Present once the port's device path leads to something; Stopped when stopFd became readable.
TArrival WaitForPort(
    const std::string& portName, std::chrono::steady_clock::time_point deadline, int stopFd,
    const TSystemRoots& roots = {},
    std::vector<std::filesystem::path> virtualPortsFolders = VirtualPortsFolders());

}  // namespace ortavo::query
