/*
 * Turns inotify close events on one path into a yes-or-no answer. Start arms a non-blocking
 * descriptor, the owner waits on Fd and then calls ReadEvents, which drains the queue; Stop closes
 * the descriptor and the watch goes with it.
 */
#include "tools/sim/CloseWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ortavo::sim {

CloseWatch::~CloseWatch() {
    Stop();
}

void CloseWatch::Start(const std::string& path) {
    Stop();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    }
    if (inotify_add_watch(fd_, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        // Stop calls close, which may overwrite errno, so the cause is saved first.
        const int error = errno;
        Stop();
        throw std::system_error(error, std::generic_category(), "inotify_add_watch " + path);
    }
}

void CloseWatch::Stop() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool CloseWatch::ReadEvents() {
    bool closed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EAGAIN: everything taken
        }
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            closed = closed || (event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0;
            // Records vary in length: event.len bytes of name follow the fixed header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    return closed;
}

}  // namespace ortavo::sim
