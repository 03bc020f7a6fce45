#pragma once
// Whether two port names lead to one device. The port list names a port one way (ttyUSB0, a
// virtual port's link name), a settings file may name it another (/dev/ttyUSB0, the link's
// full path, a /dev/serial/by-id/ link), and the setup dialog must still find it in its list.

#include <functional>
#include <string>

namespace ortavo {

// True when a and b name the same device. It opens nothing: it only looks at names, links
// and the files they end at, so that a console or a busy port is never touched by a look.
using TSameDevice = std::function<bool(const std::string& a, const std::string& b)>;

// This system's rule. Linux: both names become device paths as the opening makes them (COMn,
// /dev/NAME, a virtual port by its link's name; PortName.h), and they name one device when
// these paths are the same path, or lead, through their links, to the same file. Windows opens
// "\\.\NAME", so a port has no other spelling there than its letter case, which the dialog
// matches itself: no two names are the same device.
TSameDevice SystemSameDevice();

}  // namespace ortavo
