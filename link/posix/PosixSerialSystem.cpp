#include "PosixSerialSystem.h"

#include "EComPort.h"
#include "FileDescriptor.h"
#include "PortName.h"
#include "PosixSerialDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ortavo {
namespace {

[[noreturn]] void RaiseOpen(int error) {
    throw EComPort(CE_OpenFailed, error);
}

}  // namespace

// Never creates or truncates: a wrong name must not leave a file behind or damage one.
// flock keeps out every other opener that locks, root included; TIOCEXCL also keeps out
// those that do not, except root.
std::unique_ptr<ISerialDevice> TPosixSerialSystem::Open(const std::string& portName) {
    const std::string path = DevicePathOf(portName);
    if (path.empty())
        RaiseOpen(ENOENT);
    TFileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid())
        RaiseOpen(errno);
    if (!isatty(fd.Get()))
        RaiseOpen(ENOTTY);
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) < 0)
        RaiseOpen(errno);
    if (ioctl(fd.Get(), TIOCEXCL) < 0 && errno != ENOTTY && errno != EINVAL)
        RaiseOpen(errno);
    // An opened port starts with empty buffers, as a Windows driver's does: bytes that came
    // while no one had it open (a pseudo-terminal keeps them) belong to no query.
    if (tcflush(fd.Get(), TCIOFLUSH) < 0)
        RaiseOpen(errno);
    return std::make_unique<TPosixSerialDevice>(std::move(fd));
}

std::unique_ptr<ISerialSystem> CreatePlatformSerialSystem() {
    return std::make_unique<TPosixSerialSystem>();
}

}  // namespace ortavo
