#include "config/setup/posix/SameDeviceIn.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "link/posix/PortName.h"
#include "base/posix/openrules/VirtualPortsFolder.h"

namespace ortavo {
namespace {

namespace fs = std::filesystem;

// The file at the end of path's links, or nullopt when it leads nowhere. Only stat: nothing
// is opened.
std::optional<struct stat> FileAtEnd(const fs::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

bool SamePortDevice(const std::string& a, const std::string& b, const fs::path& devRoot,
                    const std::vector<fs::path>& virtualPortsFolders) {
    const fs::path pathA = DevicePathOf(a, devRoot, virtualPortsFolders);
    const fs::path pathB = DevicePathOf(b, devRoot, virtualPortsFolders);
    if (pathA.empty() || pathB.empty())
        return false;
    // One path spelled two ways (/dev/ttyUSB0 and ttyUSB0), whether or not it exists now.
    if (pathA.lexically_normal() == pathB.lexically_normal())
        return true;
    // Links to one device, a by-id link and the device itself: followed to their ends. (The
    // library's equivalent() refuses device files.) A name that leads nowhere matches nothing.
    const std::optional<struct stat> fileA = FileAtEnd(pathA);
    const std::optional<struct stat> fileB = FileAtEnd(pathB);
    return fileA && fileB && fileA->st_dev == fileB->st_dev && fileA->st_ino == fileB->st_ino;
}

}  // namespace

TSameDevice SameDeviceIn(fs::path devRoot, std::vector<fs::path> virtualPortsFolders) {
    return [devRoot = std::move(devRoot), folders = std::move(virtualPortsFolders)](
               const std::string& a, const std::string& b) {
        return SamePortDevice(a, b, devRoot, folders);
    };
}

TSameDevice SystemSameDevice() {
    return SameDeviceIn("/dev", VirtualPortsFolders());
}

}  // namespace ortavo
