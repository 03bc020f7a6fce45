/*
 * Opens a terminal by its path, sets it up for raw bytes and lets a test write to it, read from it
 * and wait for its hang-up. The three read methods and the hang-up wait turn their timeout into
 * one deadline at the start, so bytes that trickle in do not extend it. A read that ends early
 * returns or has handed over what came until then, without raising, so the caller has to check the
 * result. The descriptor belongs to the object until Close or destruction.
 */
#pragma once
// A plain termios client of the simulated device, as any serial program would be: raw,
// nonblocking, every wait bounded by poll.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace ortavo::sim::test {

using namespace std::chrono_literals;

class PtyClient {
public:
    using Clock = std::chrono::steady_clock;

    explicit PtyClient(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "open " + path);
        }
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        // CLOCAL makes the line ignore modem control signals, and CREAD enables the receiver.
        tio.c_cflag |= CLOCAL | CREAD;
        // With VMIN and VTIME both 0 a read never waits for bytes; the waiting is left to poll.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetspeed(&tio, B115200);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;
    ~PtyClient() { Close(); }

    int Fd() const { return fd_; }
    void Close() {
        // Setting fd_ to -1 makes a second Close, or the destructor after a Close, do nothing;
        // otherwise it could close a descriptor that has since been given the same number.
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    void Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                throw std::system_error(errno, std::generic_category(), "write");
            }
            // A write may take only part of the bytes: if 3 of 10 are taken, the next pass sends
            // the remaining 7.
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
        }
    }

    // Reads until count bytes have come, the line hangs up or timeout has passed.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout = 2s) {
        return ReadWhile([&](const std::string& got) { return got.size() < count; }, count,
                         timeout);
    }

    // Reads until the bytes end with terminator (or as Read gives up).
    std::string ReadUntil(std::string_view terminator, std::chrono::milliseconds timeout = 2s) {
        // The limit of 4096 ends the read even if the terminator never comes in a steady stream of
        // bytes.
        return ReadWhile([&](const std::string& got) { return !got.ends_with(terminator); }, 4096,
                         timeout);
    }

    // Each chunk one read() returned, until count bytes have come.
    template <typename OnChunk>
    void ReadChunks(std::size_t count, OnChunk onChunk, std::chrono::milliseconds timeout = 2s) {
        std::size_t got = 0;
        const auto deadline = Clock::now() + timeout;
        while (got < count && WaitReadable(deadline)) {
            char buffer[4096];
            // Asking for no more than is still missing leaves later bytes in the queue: for a
            // count of 5000, once 4096 have come, the next read asks for at most 904.
            const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got));
            if (n <= 0) {
                if (n < 0 && errno == EAGAIN) {
                    continue;
                }
                return;
            }
            got += static_cast<std::size_t>(n);
            onChunk(std::string(buffer, static_cast<std::size_t>(n)));
        }
    }

    // Whether poll reports a hang-up within timeout.
    bool WaitForHangUp(std::chrono::milliseconds timeout = 2s) {
        pollfd p{fd_, POLLIN, 0};
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto left = Left(deadline);
            // The poll comes before the check of the time left, so even a timeout of 0 looks at
            // the line once.
            if (poll(&p, 1, left) > 0 && (p.revents & POLLHUP) != 0) {
                return true;
            }
            if (left == 0) {
                return false;
            }
            // Unread input would make every poll return at once and the loop spin until the
            // deadline, so it is read and dropped; bytes that arrive during this wait are lost to
            // later reads.
            if ((p.revents & POLLIN) != 0) {
                char drain[256];
                [[maybe_unused]] const ssize_t n = read(fd_, drain, sizeof drain);
            }
        }
    }

private:
    static int Left(Clock::time_point deadline) {
        // Rounding up turns 0.4 ms left into 1, so poll still sleeps instead of spinning with 0.
        // Past the deadline the result is 0, since a negative timeout would make poll wait without
        // end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

    bool WaitReadable(Clock::time_point deadline) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, Left(deadline)) > 0;
    }

    template <typename More>
    std::string ReadWhile(More more, std::size_t limit, std::chrono::milliseconds timeout) {
        std::string got;
        const auto deadline = Clock::now() + timeout;
        // The condition is checked before the wait, so a request that is already met, such as a
        // count of 0, returns at once.
        while (more(got) && got.size() < limit && WaitReadable(deadline)) {
            // One byte at a time: never take more than the caller asked for.
            char byte = 0;
            const ssize_t n = read(fd_, &byte, 1);
            if (n == 1) {
                got += byte;
            } else if (n == 0 || errno != EAGAIN) {
                break;  // hung up
            }
        }
        return got;
    }

    int fd_ = -1;
};

}  // namespace ortavo::sim::test
