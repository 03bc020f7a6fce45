#pragma once
// What happened to one file of a folder, as inotify saw it: how often it was opened, written
// and replaced by a rename. The kernel queues an event inside the call that causes it, so
// Take() right after that call sees everything without waiting.

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace ortavo::test {

class FileEvents {
public:
    struct Counts {
        int opens = 0;
        int writes = 0;   // IN_MODIFY on the file itself: written in place
        int renames = 0;  // another file renamed over it
    };

    FileEvents(const std::string& folder, std::string name) : name_(std::move(name)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 ||
            ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MODIFY | IN_MOVED_TO) < 0)
            throw std::runtime_error("inotify failed");
    }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;
    ~FileEvents() { ::close(fd_); }

    // The events since the last call.
    Counts Take() {
        Counts counts;
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EAGAIN)
                return counts;
            if (got <= 0)
                throw std::runtime_error("inotify read failed");
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) {
                    counts.opens += (event->mask & IN_OPEN) != 0;
                    counts.writes += (event->mask & IN_MODIFY) != 0;
                    counts.renames += (event->mask & IN_MOVED_TO) != 0;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_ = -1;
    std::string name_;
};

}  // namespace ortavo::test
