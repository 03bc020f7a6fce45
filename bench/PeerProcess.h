#pragma once
// A child process spoken to by lines: requests on its stdin, answers on its stdout. Used
// for the pyserial peer, so that it runs interleaved with our own queries in one run.

#include <string>
#include <vector>

#include <sys/types.h>

namespace ortavo::bench {

class PeerProcess {
public:
    // Starts argv[0] with the arguments. Throws std::runtime_error when it cannot.
    explicit PeerProcess(const std::vector<std::string>& argv);
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess();  // asks it to quit, then waits for it

    void Send(const std::string& line);
    // The next line, without its end; throws when the peer has ended or says nothing for
    // timeoutMs.
    std::string Receive(int timeoutMs = 10000);

private:
    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    std::string pending_;
};

}  // namespace ortavo::bench
