#include "base/posix/SystemFile.h"

#include "base/posix/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ortavo {
namespace {

// Far more than any attribute or console table holds; a file that goes on is no such file.
constexpr std::size_t kMaxSize = 64 * 1024;

bool IsRegularFile(const struct stat& info) {
    return S_ISREG(info.st_mode);
}

}  // namespace

std::optional<std::string> ReadSystemFile(const std::filesystem::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !IsRegularFile(info))
        return std::nullopt;
    TFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The name may have been given to another file since the stat.
    if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !IsRegularFile(info))
        return std::nullopt;
    std::string text;
    char chunk[4096];
    while (text.size() < kMaxSize) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

}  // namespace ortavo
