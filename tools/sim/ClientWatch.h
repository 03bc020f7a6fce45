#pragma once
// Counts the descriptors that clients hold open on the pty's slave, through inotify.
//
// The simulator keeps a slave descriptor of its own so that the pty outlives its clients.
// That also keeps a client's TIOCEXCL alive after the client has closed, which a real serial
// port forgets at its last close; without help, a non-root client could not open the port
// again. The device uses this count to clear the exclusivity once the last client is gone.

#include <string>

namespace ortavo::sim {

class ClientWatch {
public:
    ClientWatch() = default;
    ClientWatch(const ClientWatch&) = delete;
    ClientWatch& operator=(const ClientWatch&) = delete;
    ~ClientWatch();

    // Opens and closes from here on are counted; the caller's own descriptors must be open
    // already. Raises std::system_error.
    void Start(const std::string& path);
    void Stop();

    int Fd() const { return fd_; }  // readable when events wait; -1 when stopped
    int Clients() const { return clients_; }

    // Takes every waiting event. Returns true when the last client has closed.
    bool ReadEvents();

private:
    int fd_ = -1;
    int clients_ = 0;
};

}  // namespace ortavo::sim
