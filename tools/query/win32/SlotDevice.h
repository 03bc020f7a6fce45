#pragma once
// Which device each slot's port stands for, found without opening it, so that two slots never
// share one device: two threads on one line would take each other's replies.

#include "tools/query/Slot.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ortavo::query {

// Raises EUsage naming the first two slots whose ports reach the same device: the same
// device object behind their DOS names (COM7, com7 and \\.\COM7 alike), or, for a port that
// is not there, the same name, whatever its letters' case.
void CheckDistinctDevices(const std::vector<TSlot>& slots);

// Where the system registers its serial ports, one value per port whose data is its name:
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, made with the first port. A test names a key of its own.
struct TSerialCommKey {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string parent = "HARDWARE\\DEVICEMAP";
    std::string name = "SERIALCOMM";

    std::string Path() const { return parent + "\\" + name; }
};

// Whether the port is there now, looked at without opening it: the system lists it among
// its serial ports (serialComm) or its name leads to a device object.
bool PortIsThere(const std::string& port, const TSerialCommKey& serialComm = {});

// The port's name without the device namespace's prefix: "\\.\COM7" -> "COM7".
std::string DosNameOf(const std::string& port);

}  // namespace ortavo::query
