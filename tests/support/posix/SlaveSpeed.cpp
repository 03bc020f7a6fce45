// The kernel's termios2 view of a terminal; glibc's <termios.h> must stay out of here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace ortavo::test {

int ReadSlaveSpeed(int fd) {
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) < 0)
        return -1;
    return static_cast<int>(line.c_ospeed);
}

bool WriteSlaveSpeed(int fd, int speed) {
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) < 0)
        return false;
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    line.c_ispeed = line.c_ospeed = static_cast<speed_t>(speed);
    return ioctl(fd, TCSETS2, &line) == 0;
}

}  // namespace ortavo::test
