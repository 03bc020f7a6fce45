/*
 * Runs a child process behind two pipes and talks to it in lines. The constructor forks and keeps
 * one end of each pipe, Send writes a request, and Receive cuts answers out of pending_, which
 * carries surplus bytes from one call to the next. The destructor ends the dialogue and reaps the
 * child.
 */
#include "bench/PeerProcess.h"

#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ortavo::bench {

PeerProcess::PeerProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of peers started later; dup2 clears it on the child's 0
    // and 1.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // execv searches no PATH, so argv[0] must be a path. If it fails, the child exits and Receive
    // meets end of file.
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
}

PeerProcess::~PeerProcess() {
    if (toPeer_ >= 0) {
        const char quit[] = "quit\n";
        (void)!::write(toPeer_, quit, sizeof quit - 1);
        ::close(toPeer_);  // and end of input, should it be reading a request
    }
    // Closed before the wait, so that a peer blocked on a full pipe fails its write instead of
    // hanging us.
    if (fromPeer_ >= 0)
        ::close(fromPeer_);
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);  // its own reads are bounded by their time-outs
    }
}

void PeerProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(toPeer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the peer does not take requests");
}

std::string PeerProcess::Receive(int timeoutMs) {
    for (;;) {
        // One read may bring several lines: of "ready\n5 1\n", "ready" is returned and "5 1\n"
        // stays for the next call.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // The time-out starts afresh for each read, not once per line.
        pollfd wait{fromPeer_, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) != 1)
            throw std::runtime_error("the peer did not answer");
        char buffer[4096];
        const ssize_t n = ::read(fromPeer_, buffer, sizeof buffer);
        if (n <= 0)
            throw std::runtime_error("the peer ended");
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace ortavo::bench
