#include "base/posix/openrules/TerminalKind.h"

#include "base/posix/openrules/DeviceNumber.h"
#include "base/posix/openrules/KernelConsoles.h"
#include "base/posix/SysfsPaths.h"

#include <sys/sysmacros.h>

#include <optional>
#include <string>
#include <system_error>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

// The kernel's fixed numbers: major 4 holds the virtual consoles below minor 64 (the UARTs
// ttyS* above), major 5 /dev/tty, /dev/console and /dev/ptmx.
constexpr unsigned kTtyMajor = 4;
constexpr unsigned kVirtualConsoles = 64;
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kControllingTtyMinor = 0;
constexpr unsigned kConsoleMinor = 1;
constexpr unsigned kPtmxMinor = 2;

// The name of the bus or class a sysfs folder's subsystem link leads to.
std::string SubsystemOf(const fs::path& folder) {
    return LinkTargetName(folder / "subsystem");
}

bool IsOnUsb(fs::path device, const fs::path& devices) {
    for (; IsWithin(device, devices) && device != devices; device = device.parent_path()) {
        const std::string bus = SubsystemOf(device);
        if (bus == "usb" || bus == "usb-serial")
            return true;
    }
    return false;
}

// Numbers whose meaning never changes, so no tree need be read for them.
std::optional<TTerminalKind> FixedKind(dev_t device) {
    if (major(device) == kTtyMajor && minor(device) < kVirtualConsoles)
        return TTerminalKind::VirtualConsole;
    if (major(device) == kTtyAuxMajor) {
        switch (minor(device)) {
            case kControllingTtyMinor: return TTerminalKind::ControllingTerminal;
            case kConsoleMinor: return TTerminalKind::SystemConsole;
            case kPtmxMinor: return TTerminalKind::PseudoTerminalMaster;
            default: break;
        }
    }
    if (IsPseudoTerminalSlave(device))
        return TTerminalKind::PseudoTerminal;
    return std::nullopt;
}

TTerminalKind SysfsKind(dev_t device, const fs::path& sysRoot) {
    std::error_code error;
    const fs::path tty = fs::canonical(sysRoot / "dev" / "char" / DeviceNumberText(device), error);
    if (error)
        return TTerminalKind::UnknownDevice;
    if (SubsystemOf(tty) != "tty")
        return TTerminalKind::NoTerminal;
    return IsSerialLineTty(tty, sysRoot) ? TTerminalKind::SerialLine : TTerminalKind::OtherTerminal;
}

}  // namespace

// The consoles come first: any of the other kinds, a pseudo-terminal too, can be one.
TTerminalKind TerminalKindOf(dev_t device, const TSystemRoots& roots) {
    if (TKernelConsoles::Read(roots).Contains(device))
        return TTerminalKind::SystemConsole;
    if (const std::optional<TTerminalKind> kind = FixedKind(device))
        return *kind;
    return SysfsKind(device, roots.sys);
}

bool MayOpen(TTerminalKind kind) {
    return kind == TTerminalKind::SerialLine || kind == TTerminalKind::PseudoTerminal;
}

const char* TerminalKindText(TTerminalKind kind) {
    switch (kind) {
        case TTerminalKind::SerialLine: return "a serial line";
        case TTerminalKind::PseudoTerminal: return "a pseudo-terminal";
        case TTerminalKind::SystemConsole: return "the system console";
        case TTerminalKind::VirtualConsole: return "a virtual console";
        case TTerminalKind::ControllingTerminal: return "the controlling terminal";
        case TTerminalKind::PseudoTerminalMaster: return "the pseudo-terminal multiplexer";
        case TTerminalKind::OtherTerminal: return "a terminal without a UART or USB serial driver";
        case TTerminalKind::UnknownDevice: return "a device that sysfs does not describe";
        case TTerminalKind::NoTerminal: return "no terminal";
    }
    return "no terminal";
}

bool IsSerialLineTty(const fs::path& ttyFolder, const fs::path& sysRoot) {
    std::error_code error;
    const fs::path devices = fs::canonical(sysRoot, error) / "devices";
    const fs::path device = error ? fs::path() : fs::canonical(ttyFolder / "device", error);
    if (error || !IsWithin(device, devices) || IsWithin(device, devices / "virtual"))
        return false;
    return fs::exists(ttyFolder / "uartclk", error) || IsOnUsb(device, devices);
}

}  // namespace ortavo
