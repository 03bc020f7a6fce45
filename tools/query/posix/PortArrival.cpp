// STAND-IN until the reports branch lands (its PortArrival.* replaces this file at merge).
#include "PortArrival.h"

#include "FileDescriptor.h"
#include "PortName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavo::query {
namespace {

constexpr std::uint32_t kChanges =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DELETE | IN_MOVED_FROM;

bool Present(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The nearest folder of path that is there, and so can be watched for what appears below it.
std::filesystem::path NearestFolder(std::filesystem::path path) {
    while (path.has_parent_path() && path != path.parent_path()) {
        path = path.parent_path();
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return path;
    }
    return "/";
}

// Every folder the name's way leads through now: the link's own folder and, for a link, the
// folder of what it points to. Watched afresh after every change.
void WatchTheWay(int inotify, const std::string& path, const TSystemRoots& roots,
                 const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> watched{roots.dev};
    for (const auto& folder : folders)
        watched.push_back(folder);
    std::filesystem::path at = path;
    for (int hops = 0; hops < 8 && !at.empty(); ++hops) {
        watched.push_back(NearestFolder(at));
        std::error_code error;
        if (!std::filesystem::is_symlink(at, error))
            break;
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error)
            break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    for (const auto& folder : watched)
        ::inotify_add_watch(inotify, folder.c_str(),
                            kChanges);  // a folder not there: its parent is watched
}

int MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

}  // namespace

TArrival WaitForPort(const std::string& portName, std::chrono::steady_clock::time_point deadline,
                     int stopFd, const TSystemRoots& roots,
                     std::vector<std::filesystem::path> virtualPortsFolders) {
    TFileDescriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.Valid())
        throw std::runtime_error(std::string("Cannot watch for the port: ") + std::strerror(errno));
    for (;;) {
        // The watches go in before the look, so that nothing appears unseen between the two.
        const std::string path = DevicePathOf(portName, roots.dev, virtualPortsFolders);
        WatchTheWay(inotify.Get(), path, roots, virtualPortsFolders);
        if (Present(path))
            return TArrival::Present;
        pollfd fds[2] = {{inotify.Get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, MsUntil(deadline));
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (fds[1].revents != 0)
            return TArrival::Stopped;
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char buffer[4096];
            while (::read(inotify.Get(), buffer, sizeof buffer) > 0) {
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Present(DevicePathOf(portName, roots.dev, virtualPortsFolders))
                       ? TArrival::Present
                       : TArrival::TimedOut;
    }
}

}  // namespace ortavo::query
