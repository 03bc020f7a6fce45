#pragma once
// A port failure as ortavo-query tells it: the window's fixed text, then what a user at a
// terminal needs to act on it, which port and device it was, the system's own words and,
// where the cause is a usual one, what to do.

#include "link/EComPort.h"

#include <string>

namespace ortavo::query {

// "Unable to open com port (Error: 13): port ttyUSB0 (/dev/ttyUSB0): Permission denied; the
// user is not in the port's group dialout." For a refused port the window's text and the
// refusal's reason, which names the port and device already. Ends as WithClosingPeriod does.
std::string PortErrorText(const EComPort& error, const std::string& portName);

}  // namespace ortavo::query
