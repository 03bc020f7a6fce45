#include "link/posix/PosixSerialSystem.h"

#include "base/posix/openrules/DeviceNumber.h"
#include "link/EComPort.h"
#include "link/EPortRefused.h"
#include "base/posix/FileDescriptor.h"
#include "link/posix/PortName.h"
#include "link/posix/PosixSerialDevice.h"
#include "base/posix/openrules/TerminalKind.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <termios.h>
#include <unistd.h>

#include <string>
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

// The descriptors of this process as the kernel shows them: opening one of its entries opens
// the very object that descriptor holds, whatever its name leads to by now.
constexpr const char* kOwnDescriptors = "/proc/self/fd";

// procfs's magic number (PROC_SUPER_MAGIC in linux/magic.h).
constexpr long kProcFileSystem = 0x9fa0;

}  // namespace

TPosixSerialSystem::TPosixSerialSystem(TSystemRoots roots,
                                       std::vector<fs::path> virtualPortsFolders)
    : roots_(std::move(roots)), virtualPortsFolders_(std::move(virtualPortsFolders)) {}

// A link that another user may have planted is treated as no port at all: the name was
// registered once, the port it stood for is gone.
THeldPath TPosixSerialSystem::Hold(const std::string& portName, const std::string& path) const {
    THeldPath held = HoldPortPath(path, virtualPortsFolders_);
    if (held.objection)
        throw EPortRefused(ENOENT, "port " + portName + ": " + *held.objection);
    if (!held.object.Valid())
        RaiseOpen(held.error);
    return held;
}

// Opening a node can act by itself (ptmx makes a new terminal, a FIFO wakes its peer, a UART
// raises its modem lines, some devices reset), so what it is is found out before: only a
// character device that is a serial line or a pseudo-terminal is opened. A terminal of any
// other kind is refused as busy, a device that is no terminal as such.
struct stat TPosixSerialSystem::RequireSerialLine(const std::string& portName,
                                                  const std::string& path, int held) const {
    struct stat info {};
    if (fstat(held, &info) < 0)
        RaiseOpen(errno);
    if (!S_ISCHR(info.st_mode))
        RaiseOpen(ENOTTY);
    const TTerminalKind kind = TerminalKindOf(info.st_rdev, roots_);
    if (MayOpen(kind))
        return info;
    throw EPortRefused(kind == TTerminalKind::NoTerminal ? ENOTTY : EBUSY,
                       "port " + portName + ": " + path + " (device " +
                           DeviceNumberText(info.st_rdev) + ") is " + TerminalKindText(kind));
}

// Opens the object that held holds, which was checked as checked, through its entry in
// /proc/self/fd. Without procfs there is no way on Linux to open an object rather than a
// name, and a name can be changed between any check and the opening: the port is refused.
TFileDescriptor TPosixSerialSystem::OpenChecked(const std::string& portName,
                                                const std::string& path, int held,
                                                const struct stat& checked) const {
    struct statfs own {};
    if (statfs(kOwnDescriptors, &own) != 0 || own.f_type != kProcFileSystem)
        throw EPortRefused(EOPNOTSUPP, "port " + portName + ": " + path +
                                           " is not opened: /proc is not mounted, so the device "
                                           "checked cannot be opened as itself");
    const std::string entry = std::string(kOwnDescriptors) + "/" + std::to_string(held);
    TFileDescriptor fd(::open(entry.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid())
        RaiseOpen(errno);
    struct stat opened {};
    if (fstat(fd.Get(), &opened) < 0)
        RaiseOpen(errno);
    if (opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino ||
        opened.st_rdev != checked.st_rdev)
        throw EPortRefused(EBUSY, "port " + portName + ": " + path +
                                      " is not the device that was checked");
    return fd;
}

// Never creates or truncates: a wrong name must not leave a file behind or damage one.
// flock keeps out every other opener that locks, root included; TIOCEXCL also keeps out
// those that do not, except root. What the name leads to is held first and then checked and
// opened as held, so that a name changed in between opens nothing else.
std::unique_ptr<ISerialDevice> TPosixSerialSystem::Open(const std::string& portName) {
    const std::string path = DevicePathOf(portName, roots_.dev, virtualPortsFolders_);
    if (path.empty())
        RaiseOpen(ENOENT);
    const THeldPath held = Hold(portName, path);
    const struct stat checked = RequireSerialLine(portName, path, held.object.Get());
    if (betweenCheckAndOpen_)
        betweenCheckAndOpen_();
    TFileDescriptor fd = OpenChecked(portName, path, held.object.Get(), checked);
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
