#include "base/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace ortavo {
namespace {

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// The lowest free number is fd itself, since the ones below it are open by now.
bool OpenNullOn(int fd) {
    const int direction = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    int opened = -1;
    do
        opened = open("/dev/null", direction | O_NOCTTY);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return false;
    if (opened != fd) {
        const bool moved = dup2(opened, fd) == fd;
        close(opened);
        return moved;
    }
    return true;
}

}  // namespace

void FillClosedStandardDescriptors(const char* program, int failureStatus) {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (IsOpen(fd) || OpenNullOn(fd))
            continue;
        // Reaches the error output only when it is one of those still open.
        std::fprintf(stderr, "%s: Cannot open /dev/null for closed descriptor %d: %s\n", program,
                     fd, std::strerror(errno));
        std::exit(failureStatus);
    }
}

}  // namespace ortavo
