// Only the kernel's own termios definitions here: glibc's <termios.h> redefines them and
// knows nothing of termios2.
#include "link/posix/FoundLine.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace ortavo {
namespace {

constexpr int kOutputLines = TIOCM_DTR | TIOCM_RTS;

}  // namespace

int TFoundLine::Read(int fd) {
    static_assert(sizeof(termios2) <= sizeof termios2_ &&
                  alignof(termios2) <= alignof(std::uint32_t));
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) < 0)
        return errno;
    std::memcpy(termios2_.data(), &line, sizeof line);
    // A pseudo-terminal has no modem lines, so it has none to give back either.
    int status = 0;
    modemLinesTold_ = ioctl(fd, TIOCMGET, &status) == 0;
    modemLines_ = status & kOutputLines;
    return 0;
}

void TFoundLine::Restore(int fd) const {
    struct termios2 line {};
    std::memcpy(&line, termios2_.data(), sizeof line);
    ioctl(fd, TCSETS2, &line);
    if (!modemLinesTold_)
        return;
    int raise = modemLines_;
    int lower = kOutputLines & ~modemLines_;
    if (raise != 0)
        ioctl(fd, TIOCMBIS, &raise);
    if (lower != 0)
        ioctl(fd, TIOCMBIC, &lower);
}

}  // namespace ortavo
