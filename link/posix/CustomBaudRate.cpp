// Only the kernel's own termios definitions here: glibc's <termios.h> redefines them and
// knows nothing of termios2.
#include "link/posix/CustomBaudRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>

namespace ortavo {

int SetCustomBaudRate(int fd, int speed) {
    if (speed <= 0)
        return EINVAL;
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) < 0)
        return errno;
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    line.c_ospeed = static_cast<speed_t>(speed);
    line.c_ispeed = static_cast<speed_t>(speed);
    if (ioctl(fd, TCSETS2, &line) < 0)
        return errno;
    int actual = 0;
    if (const int error = ReadBaudRate(fd, actual))
        return error;
    // Real UARTs divide a clock and land near the rate asked for; far off means refused.
    if (std::abs(static_cast<long long>(actual) - speed) * 50 > speed)
        return EINVAL;
    return 0;
}

int ReadBaudRate(int fd, int& speed) {
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) < 0)
        return errno;
    speed = static_cast<int>(line.c_ospeed);
    return 0;
}

}  // namespace ortavo
