/*
 * Opens a pseudo-terminal and plays the device through its master end, while a slave descriptor of
 * its own serves to read and change the line's settings and to look at the input queue without
 * taking bytes from it. Write loops until all bytes are handed over, whereas Read gives back what
 * it has when time runs out. Both need the master, so they belong before CloseMaster. The speed
 * calls go through two functions defined elsewhere, because termios2 clashes with this file's
 * termios.
 */
#include "tests/support/posix/PtyPair.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ortavo::test {

// SlaveSpeed.cpp: termios2 cannot share this file.
int ReadSlaveSpeed(int fd);
bool WriteSlaveSpeed(int fd, int speed);

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) < 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    path_ = name;
}

PtyPair::~PtyPair() {
    if (master_ >= 0)
        close(master_);
    close(slave_);
}

void PtyPair::Write(const std::string& bytes) {
    std::size_t done = 0;
    // One write may take only part of the bytes, so the loop goes on from where the last one
    // stopped.
    while (done < bytes.size()) {
        const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
        if (written < 0)
            throw std::runtime_error(std::string("master write: ") + std::strerror(errno));
        done += static_cast<std::size_t>(written);
    }
}

std::string PtyPair::Read(std::size_t size, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once for the whole call, so bytes that trickle in cannot stretch the wait beyond
    // timeoutMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    while (got.size() < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        // Asking for no more than is still missing leaves further bytes queued for the next Read.
        const ssize_t n = read(master_, buffer, std::min(sizeof buffer, size - got.size()));
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void PtyPair::CloseMaster() {
    close(master_);
    // Keeps the destructor from closing the same number again, which by then may belong to another
    // file.
    master_ = -1;
}

termios PtyPair::SlaveTermios() const {
    termios tio{};
    if (tcgetattr(slave_, &tio) < 0)
        throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
    return tio;
}

void PtyPair::SetSlaveTermios(const termios& line) {
    if (tcsetattr(slave_, TCSANOW, &line) < 0)
        throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(errno));
}

int PtyPair::SlaveWaiting() const {
    int count = 0;
    if (ioctl(slave_, TIOCINQ, &count) < 0)
        throw std::runtime_error(std::string("TIOCINQ: ") + std::strerror(errno));
    return count;
}

bool PtyPair::SlaveReadable(int timeoutMs) const {
    pollfd fd{slave_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeoutMs);
    if (ready < 0)
        throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    // A positive count can also mean an error or a hang-up, so POLLIN itself is looked at.
    return ready > 0 && (fd.revents & POLLIN);
}

int PtyPair::SlaveSpeed() const {
    // A failed ioctl shows as -1 here, not as an exception.
    return ReadSlaveSpeed(slave_);
}

void PtyPair::SetSlaveSpeed(int speed) {
    if (!WriteSlaveSpeed(slave_, speed))
        throw std::runtime_error(std::string("TCSETS2: ") + std::strerror(errno));
}

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

}  // namespace ortavo::test
