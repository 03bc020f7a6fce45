// termios2 for any rate; glibc's <termios.h> must stay out of this file.
#include "tests/support/device/posix/LineReadback.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

namespace ortavo::test {

// The constructor raises on failure, so the destructor runs only for an object whose descriptor is
// open.
TLineWatch::TLineWatch(const std::string& path)
    : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0)
        throw std::runtime_error("cannot open " + path);
}

TLineWatch::~TLineWatch() {
    close(fd_);
}

TLineReadback TLineWatch::Read() const {
    struct termios2 line {};
    // A failed query gives the default readback, speed -1 and one stop bit, instead of raising.
    if (ioctl(fd_, TCGETS2, &line) < 0)
        return {};
    return {static_cast<int>(line.c_ospeed), (line.c_cflag & CSTOPB) != 0};
}

void TLineWatch::SetSpeed(int speed) const {
    struct termios2 line {};
    if (ioctl(fd_, TCGETS2, &line) < 0)
        throw std::runtime_error("TCGETS2");
    // BOTHER in the CBAUD bits makes the kernel take the rate as a plain number from the two speed
    // fields, so 12345, which has no B constant, can be set too; the other flags stay as read.
    line.c_cflag = (line.c_cflag & ~CBAUD) | BOTHER;
    line.c_ispeed = line.c_ospeed = static_cast<speed_t>(speed);
    if (ioctl(fd_, TCSETS2, &line) < 0)
        throw std::runtime_error("TCSETS2");
}

}  // namespace ortavo::test
