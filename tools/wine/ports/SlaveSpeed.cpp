// The kernel's termios2 view of a terminal; glibc's <termios.h> must stay out of here.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace ortavo::wineports {

int ReadSlaveSpeed(int fd) {
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) < 0)
        return -1;
    return static_cast<int>(line.c_ospeed);
}

}  // namespace ortavo::wineports
