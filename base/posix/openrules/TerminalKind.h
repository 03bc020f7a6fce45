#pragma once
// Which character devices a serial tool may open: a serial line (a tty that a UART or a USB
// serial driver drives) or a pseudo-terminal slave, never a console. The kind is told from
// the device's number alone, through the kernel's fixed numbers, its consoles
// (KernelConsoles.h) and /sys/dev/char/MAJ:MIN, so nothing is opened to find it out: opening
// a UART raises its modem lines, opening /dev/tty reaches the caller's own terminal.

#include "base/posix/SystemRoots.h"

#include <sys/types.h>

#include <filesystem>

namespace ortavo {

enum class TTerminalKind {
    SerialLine,
    PseudoTerminal,
    SystemConsole,         // an active kernel console, or /dev/console
    VirtualConsole,        // /dev/tty0 to /dev/tty63
    ControllingTerminal,   // /dev/tty
    PseudoTerminalMaster,  // /dev/ptmx
    OtherTerminal,         // a tty without a UART or USB serial driver behind it
    UnknownDevice,         // sysfs does not describe the number
    NoTerminal,            // a character device of another class, /dev/null say
};

TTerminalKind TerminalKindOf(dev_t device, const TSystemRoots& roots);

// Serial lines and pseudo-terminals; every other kind is refused.
bool MayOpen(TTerminalKind kind);

// What the device is, to follow "... is": "the system console", "a virtual console", ...
const char* TerminalKindText(TTerminalKind kind);

// A sysfs tty folder (class/tty/NAME, or where dev/char/MAJ:MIN leads) is a serial line when
// its device is a real one (not under devices/virtual) and either the serial core drives it
// (its uartclk attribute: a UART) or the device is on the USB bus or below a USB device.
bool IsSerialLineTty(const std::filesystem::path& ttyFolder, const std::filesystem::path& sysRoot);

}  // namespace ortavo
