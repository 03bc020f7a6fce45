#include "PosixSerialSystem.h"

#include "EComPort.h"
#include "FileDescriptor.h"
#include "PortName.h"
#include "PosixSerialDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace ortavo {
namespace {

[[noreturn]] void RaiseOpen(int error) {
    throw EComPort(CE_OpenFailed, error);
}

// Opening a node can act by itself (ptmx makes a new terminal, a FIFO wakes its peer, some
// devices reset), so only character devices are opened, and their terminal check follows.
void RequireCharacterDevice(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) < 0)
        RaiseOpen(errno);
    if (!S_ISCHR(info.st_mode))
        RaiseOpen(ENOTTY);
}

// Output stopped by an XOFF outlives every close, and a flush does not restart it. The
// kernel restarts on TCOON only output that TCOOFF stopped, so both go out.
void RestartOutput(int fd) {
    if (tcflow(fd, TCOOFF) < 0 || tcflow(fd, TCOON) < 0)
        RaiseOpen(errno);
}

}  // namespace

// Never creates or truncates: a wrong name must not leave a file behind or damage one.
// flock keeps out every other opener that locks, root included; TIOCEXCL also keeps out
// those that do not, except root.
std::unique_ptr<ISerialDevice> TPosixSerialSystem::Open(const std::string& portName) {
    const std::string path = DevicePathOf(portName);
    if (path.empty())
        RaiseOpen(ENOENT);
    RequireCharacterDevice(path);
    TFileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid())
        RaiseOpen(errno);
    // isatty's errno tells a character device that is no terminal (ENOTTY) from a terminal
    // that does not answer (EIO from a UART placeholder).
    if (!isatty(fd.Get()))
        RaiseOpen(errno);
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) < 0)
        RaiseOpen(errno);
    if (ioctl(fd.Get(), TIOCEXCL) < 0 && errno != ENOTTY && errno != EINVAL)
        RaiseOpen(errno);
    // An opened port starts with empty buffers, as a Windows driver's does: bytes that came
    // while no one had it open (a pseudo-terminal keeps them) belong to no query.
    if (tcflush(fd.Get(), TCIOFLUSH) < 0)
        RaiseOpen(errno);
    RestartOutput(fd.Get());
    return std::make_unique<TPosixSerialDevice>(std::move(fd));
}

int NoDeviceError() {
    return EBADF;
}

std::unique_ptr<ISerialSystem> CreatePlatformSerialSystem() {
    return std::make_unique<TPosixSerialSystem>();
}

}  // namespace ortavo
