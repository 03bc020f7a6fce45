#include "PosixSerialSystem.h"

#include "DeviceNumber.h"
#include "EComPort.h"
#include "EPortRefused.h"
#include "FileDescriptor.h"
#include "PortName.h"
#include "PosixSerialDevice.h"
#include "TerminalKind.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void RaiseOpen(int error) {
    throw EComPort(CE_OpenFailed, error);
}

// Output stopped by an XOFF outlives every close, and a flush does not restart it. The
// kernel restarts on TCOON only output that TCOOFF stopped, so both go out.
void RestartOutput(int fd) {
    if (tcflow(fd, TCOOFF) < 0 || tcflow(fd, TCOON) < 0)
        RaiseOpen(errno);
}

// "." and ".." worked out and a trailing "/" dropped, as the names read.
fs::path Normal(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

// Somewhere below folder, not folder itself.
bool IsBelow(const fs::path& path, const fs::path& folder) {
    const fs::path relative = Normal(path).lexically_relative(Normal(folder));
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace

TPosixSerialSystem::TPosixSerialSystem(TSystemRoots roots,
                                       std::vector<fs::path> virtualPortsFolders)
    : roots_(std::move(roots)), virtualPortsFolders_(std::move(virtualPortsFolders)) {}

// A link that another user may have planted is treated as no port at all: the name was
// registered once, the port it stood for is gone.
void TPosixSerialSystem::RequireTrustedVirtualPort(const std::string& portName,
                                                   const std::string& path) const {
    for (const fs::path& folder : virtualPortsFolders_) {
        if (!IsBelow(path, folder))
            continue;
        if (const std::optional<std::string> objection = VirtualPortObjection(folder, Normal(path)))
            throw EPortRefused(ENOENT, "port " + portName + ": " + *objection);
    }
}

// Opening a node can act by itself (ptmx makes a new terminal, a FIFO wakes its peer, a UART
// raises its modem lines, some devices reset), so what it is is found out before: only a
// character device that is a serial line or a pseudo-terminal is opened. A terminal of any
// other kind is refused as busy, a device that is no terminal as such.
void TPosixSerialSystem::RequireSerialLine(const std::string& portName,
                                           const std::string& path) const {
    struct stat info {};
    if (stat(path.c_str(), &info) < 0)
        RaiseOpen(errno);
    if (!S_ISCHR(info.st_mode))
        RaiseOpen(ENOTTY);
    const TTerminalKind kind = TerminalKindOf(info.st_rdev, roots_);
    if (MayOpen(kind))
        return;
    throw EPortRefused(kind == TTerminalKind::NoTerminal ? ENOTTY : EBUSY,
                       "port " + portName + ": " + path + " (device " +
                           DeviceNumberText(info.st_rdev) + ") is " + TerminalKindText(kind));
}

// Never creates or truncates: a wrong name must not leave a file behind or damage one.
// flock keeps out every other opener that locks, root included; TIOCEXCL also keeps out
// those that do not, except root.
std::unique_ptr<ISerialDevice> TPosixSerialSystem::Open(const std::string& portName) {
    const std::string path = DevicePathOf(portName, roots_.dev, virtualPortsFolders_);
    if (path.empty())
        RaiseOpen(ENOENT);
    RequireTrustedVirtualPort(portName, path);
    RequireSerialLine(portName, path);
    if (betweenCheckAndOpen_)
        betweenCheckAndOpen_();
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
