/*
 * Holds both ends of a pseudo-terminal: bytes pass through the master, while the slave answers
 * questions about line settings and waiting input. The slave stays open until destruction, so
 * those questions work even when no client has the port open. HangUp() closes the master alone and
 * sets it to -1, which Read() and the destructor check.
 */
#include "tools/wine/ports/PlainPty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace ortavo::wineports {

int ReadSlaveSpeed(int fd);  // SlaveSpeed.cpp: termios2 cannot share this file

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TPlainPty::TPlainPty() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) < 0)
        ThrowErrno("openpty");
    path_ = name;
}

TPlainPty::~TPlainPty() {
    if (master_ >= 0)
        close(master_);
    close(slave_);
}

void TPlainPty::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the bytes, so the loop goes on from done. After HangUp()
        // the descriptor is -1 and a non-empty write raises EBADF.
        const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            ThrowErrno("master write");
        done += static_cast<std::size_t>(written);
    }
}

std::string TPlainPty::Read(int size, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so interrupted polls and partial reads do not extend the total wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    while (static_cast<int>(got.size()) < size && master_ >= 0) {
        // Rounded up, so that 0.4 ms left still polls for 1 ms instead of ending early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd fd{master_, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        // Never takes more than was asked for; the rest stays in the pty for the next call. A size
        // of 5000 reads at most 4096 bytes, then the remaining 904.
        const auto want =
            std::min<std::size_t>(sizeof buffer, static_cast<std::size_t>(size) - got.size());
        const ssize_t n = read(master_, buffer, want);
        // End of file or an error ends the read without raising; bytes already collected are
        // returned.
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void TPlainPty::HangUp() {
    if (master_ >= 0)
        close(master_);
    // Keeps a second call or the destructor from closing a descriptor number that may since belong
    // to something else.
    master_ = -1;
}

int TPlainPty::SlaveWaiting() const {
    int count = 0;
    if (ioctl(slave_, TIOCINQ, &count) < 0)
        ThrowErrno("TIOCINQ");
    return count;
}

TSlaveLine TPlainPty::SlaveLine() const {
    termios tio{};
    if (tcgetattr(slave_, &tio) < 0)
        ThrowErrno("tcgetattr");
    TSlaveLine line;
    line.iflag = static_cast<std::int32_t>(tio.c_iflag);
    line.oflag = static_cast<std::int32_t>(tio.c_oflag);
    line.cflag = static_cast<std::int32_t>(tio.c_cflag);
    line.lflag = static_cast<std::int32_t>(tio.c_lflag);
    line.vmin = tio.c_cc[VMIN];
    line.vtime = tio.c_cc[VTIME];
    line.speed = ReadSlaveSpeed(slave_);
    return line;
}

}  // namespace ortavo::wineports
