#pragma once
// One connection of a Windows test: its COM port, played by the test or by the simulated
// device, and the requests that act on it. The session ends, and the COM port loses its
// device, when the test closes the connection.

#include "tools/wine/ports/PortSlots.h"

#include <string>

namespace ortavo::wineports {

void ServeSession(int socket, TPortSlots& slots, const std::string& linkFolder);

}  // namespace ortavo::wineports
