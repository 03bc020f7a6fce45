#pragma once
// Which device each slot's port stands for, found without opening it, so that two slots never
// share one device: two threads on one line would take each other's replies.

#include "Slot.h"

#include <string>
#include <vector>

namespace ortavo::query {

// Raises EUsage naming the first two slots whose ports reach the same device: the same
// device object behind their DOS names (COM7, com7 and \\.\COM7 alike), or, for a port that
// is not there, the same name, whatever its letters' case.
void CheckDistinctDevices(const std::vector<TSlot>& slots);

// Whether the port is there now, looked at without opening it: the system lists it among
// its serial ports (SERIALCOMM) or its name leads to a device object.
bool PortIsThere(const std::string& port);

// The port's name without the device namespace's prefix: "\\.\COM7" -> "COM7".
std::string DosNameOf(const std::string& port);

}  // namespace ortavo::query
