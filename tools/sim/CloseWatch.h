#pragma once
// Tells when a client closes a descriptor on the pty's slave, through inotify.
//
// A pty keeps a client's TIOCEXCL after the client has closed, for as long as its master is
// open; a real serial port forgets it at its last close. Without help a non-root client
// could not open the port again. The device clears the exclusivity whenever a client closes.
// It cannot count clients instead: inotify merges identical events that queue up unread, so
// two quick opens, or two quick closes, may arrive as one.

#include <string>

namespace ortavo::sim {

class CloseWatch {
public:
    CloseWatch() = default;
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;
    ~CloseWatch();

    // Raises std::system_error.
    void Start(const std::string& path);
    void Stop();

    int Fd() const { return fd_; }  // readable when events wait; -1 when stopped

    // Takes every waiting event. Returns whether a close was among them.
    bool ReadEvents();

private:
    int fd_ = -1;
};

}  // namespace ortavo::sim
