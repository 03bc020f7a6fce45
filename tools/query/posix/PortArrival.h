#pragma once
// Waiting for a port that is not there yet: a bench slot whose adapter is plugged in later, a
// simulator that registers its port after the run began.

#include "base/posix/SystemRoots.h"
#include "base/posix/openrules/VirtualPortsFolder.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ortavo::query {

enum class TArrival { Present, TimedOut, Stopped };

// Blocks until the port named portName (as the settings name it, resolved as the port's
// opening resolves names: DevicePathOf with roots.dev and virtualPortsFolders) names an
// existing entry whose links all resolve to an existing object (Present), until deadline
// (TimedOut), or until stopFd becomes readable or hung up (Stopped; stopFd < 0: none).
// A port that is there at the call is Present at once, whatever stopFd says. A name that
// names no device at all ("pts/3", "") is Present at once as well: nothing can make it appear,
// and the opening that follows reports it. time_point::max() waits without end.
//
// It never polls: inotify watches the folders on the way to the device, re-evaluated on every
// event: where each missing component would appear (the deepest existing folder of the path,
// /dev/serial/ when by-id/ does not exist before the first adapter), and the folders of the
// links met on the way, which may be replaced. A bare device name also watches where its
// virtual port would be registered. Nothing wakes the thread while nothing changes there.
// Raises std::runtime_error when inotify cannot be had or a folder cannot be watched.
TArrival WaitForPort(
    const std::string& portName, std::chrono::steady_clock::time_point deadline, int stopFd,
    const TSystemRoots& roots = {},
    std::vector<std::filesystem::path> virtualPortsFolders = VirtualPortsFolders());

}  // namespace ortavo::query
