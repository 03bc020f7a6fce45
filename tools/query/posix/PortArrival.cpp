// Waiting for a port by inotify: the folders on the way to the device are watched, and the
// way is looked up again after each change in one of them.

#include "tools/query/posix/PortArrival.h"

#include "base/posix/FileDescriptor.h"
#include "link/posix/PortName.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <set>
#include <stdexcept>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavo::query {
namespace {

namespace fs = std::filesystem;

// As the kernel gives up on a path with too many links.
constexpr int kMaxLinks = 40;

// Anything that makes a missing entry appear, a link change, or the folder itself go.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

[[noreturn]] void Fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

std::deque<std::string> ComponentsOf(const fs::path& path) {
    std::deque<std::string> components;
    for (const fs::path& part : path.relative_path())
        components.push_back(part.string());
    return components;
}

// Follows path as a lookup does, one component at a time, and adds to folders each folder in
// which a change could make the lookup end elsewhere: the one where it stopped at a missing
// entry (or at something that is no folder), and each one that holds a link it followed.
// Whether the object is there is stat()'s to say; this only finds what to watch.
void AddFoldersOnTheWay(const fs::path& path, std::set<fs::path>& folders) {
    std::deque<std::string> rest = ComponentsOf(fs::absolute(path));
    fs::path at = "/";  // never a link: links met are replaced by their targets
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / name;
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            folders.insert(at);
            return;
        }
        if (S_ISLNK(status.st_mode)) {
            folders.insert(at);
            std::error_code error;
            const fs::path target = fs::read_symlink(next, error);
            if (error || ++links > kMaxLinks)
                return;
            std::deque<std::string> targetParts = ComponentsOf(target);
            rest.insert(rest.begin(), targetParts.begin(), targetParts.end());
            if (target.is_absolute())
                at = "/";
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            if (!rest.empty())
                folders.insert(at);  // a file where a folder should be, until it is replaced
            return;
        }
        at = next;
    }
}

class TPortLookup {
public:
    TPortLookup(const std::string& portName, const TSystemRoots& roots,
                std::vector<fs::path> virtualPortsFolders)
        : name_(portName), dev_(roots.dev), virtual_(std::move(virtualPortsFolders)) {
        // The virtual ports folders hold a bare device name's link; a COM name never goes there.
        bare_ = portName.find('/') == std::string::npos &&
                DevicePathOf(portName, dev_) == (dev_ / portName).string();
    }

    // What the name resolves to now: DevicePathOf asks whether /dev holds it.
    std::string DevicePath() const { return DevicePathOf(name_, dev_, virtual_); }

    bool NamesNoDevice() const { return DevicePath().empty(); }

    bool Present() const {
        struct stat status {};
        const std::string path = DevicePath();
        return !path.empty() && ::stat(path.c_str(), &status) == 0;
    }

    std::set<fs::path> FoldersToWatch() const {
        std::set<fs::path> folders;
        AddFoldersOnTheWay(DevicePath(), folders);
        if (bare_) {
            AddFoldersOnTheWay(dev_ / name_, folders);
            for (const fs::path& folder : virtual_)
                AddFoldersOnTheWay(folder / name_, folders);
        }
        return folders;
    }

    const std::string& Name() const { return name_; }

private:
    std::string name_;
    fs::path dev_;
    std::vector<fs::path> virtual_;
    bool bare_ = false;
};

class TFolderWatches {
public:
    TFolderWatches() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!inotify_.Valid())
            Fail("Cannot watch for ports", errno);
    }

    int Fd() const { return inotify_.Get(); }

    // Watches exactly folders from now on. A folder that went before its watch was added is
    // left out: the lookup after this one finds the change.
    void WatchOnly(const std::set<fs::path>& folders, const std::string& portName) {
        std::set<int> now;
        for (const fs::path& folder : folders) {
            const int wd = ::inotify_add_watch(inotify_.Get(), folder.c_str(), kFolderEvents);
            if (wd >= 0) {
                now.insert(wd);
            } else if (errno != ENOENT && errno != ENOTDIR) {
                Fail("Cannot watch " + folder.string() + " for the port " + portName, errno);
            }
        }
        for (const int wd : watched_) {
            // A folder that is gone has lost its watch already (EINVAL then).
            if (now.count(wd) == 0)
                ::inotify_rm_watch(inotify_.Get(), wd);
        }
        watched_ = std::move(now);
    }

    // Reads every event that is queued; which folder changed does not matter.
    void Drain() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(inotify_.Get(), buffer, sizeof buffer);
            if (got > 0)
                continue;
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno != EAGAIN)
                Fail("Cannot watch for ports", errno);
            return;
        }
    }

private:
    TFileDescriptor inotify_;
    std::set<int> watched_;
};

// poll()'s timeout for deadline: rounded up, so that it never returns before it; -1 without
// end.
int TimeoutMs(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    if (deadline == steady_clock::time_point::max())
        return -1;
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

}  // namespace

TArrival WaitForPort(const std::string& portName, std::chrono::steady_clock::time_point deadline,
                     int stopFd, const TSystemRoots& roots,
                     std::vector<fs::path> virtualPortsFolders) {
    const TPortLookup port(portName, roots, std::move(virtualPortsFolders));
    if (port.NamesNoDevice() || port.Present())
        return TArrival::Present;

    TFolderWatches watches;
    for (;;) {
        // Watch first, then look: a change between a look and its watch would go unseen. When
        // the look after the watches finds other folders on the way, watch those and look again.
        std::set<fs::path> folders = port.FoldersToWatch();
        for (;;) {
            watches.WatchOnly(folders, port.Name());
            if (port.Present())
                return TArrival::Present;
            std::set<fs::path> now = port.FoldersToWatch();
            if (now == folders)
                break;
            folders = std::move(now);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return TArrival::TimedOut;

        pollfd fds[2] = {{watches.Fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, TimeoutMs(deadline));
        if (ready < 0 && errno != EINTR)
            Fail("Cannot wait for the port " + portName, errno);
        if (ready > 0 && stopFd >= 0 && fds[1].revents != 0)
            return TArrival::Stopped;
        if (ready > 0 && fds[0].revents != 0)
            watches.Drain();
    }
}

}  // namespace ortavo::query
