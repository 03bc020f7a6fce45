/*
 * Pins what a path names with an O_PATH descriptor, examines it there, and reopens that object
 * through /proc/self/fd, so a rename in between cannot switch files.
 */
#include "inifile/posix/NamedFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>

namespace ortavo {
namespace {

std::atomic<void (*)(const std::string&)> lookOpenSeam{nullptr};

}  // namespace

void SetLookOpenSeam(void (*seam)(const std::string& path)) {
    lookOpenSeam = seam;
}

int TNamedFile::Look(const std::string& path) {
    handle_ = TFileDescriptor(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!handle_.Valid() || ::fstat(handle_.Get(), &status_) != 0) {
        // Saved first, since Reset may change errno.
        const int error = errno;
        handle_.Reset();
        return error;
    }
    // Loaded once, so the pointer tested is the one called even if another thread clears the seam
    // meanwhile.
    if (auto* seam = lookOpenSeam.load())
        seam(path);
    return 0;
}

TFileDescriptor TNamedFile::Open(int flags) const {
    const std::string self = "/proc/self/fd/" + std::to_string(handle_.Get());
    TFileDescriptor file(::open(self.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The descriptor is open, so its entry is there wherever /proc is.
    if (!file.Valid() && errno == ENOENT)
        errno = EOPNOTSUPP;
    return file;
}

}  // namespace ortavo
