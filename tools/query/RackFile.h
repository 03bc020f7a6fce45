#pragma once
// A rack file: an INI file with one section per slot, each holding the keys of the settings
// file's [ComPort] section, in its format and value texts:
//
//     [left]
//     Port=/dev/serial/by-id/usb-Maker_Bridge_0001-if00-port0
//     BaudRate=115200
//
//     [right]
//     Port=ttyUSB1
//
// A key a section does not hold is the window's default; the section's name is the slot's in
// every report.

#include "tools/query/QueryOptions.h"
#include "tools/query/Slot.h"

#include <string>
#include <vector>

namespace ortavo::query {

// The slots of the rack file at path, in the file's order, each with the line overrides (all
// of overrides but the port) applied. Raises EUsage when the file cannot be read, holds no
// section, a section has no name or no port, or two sections have one name (in any case:
// the second would read the first's keys).
std::vector<TSlot> RackSlots(const std::string& path, const TSettingsOverrides& overrides);

}  // namespace ortavo::query
