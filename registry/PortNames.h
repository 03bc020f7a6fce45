#pragma once
// The port names the setup dialog offers: the data of the registered serial ports alone,
// sorted.

#include "registry/RegistryStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace ortavo {

// The data of every value of the serial ports' key, trimmed of blanks and control
// characters at both ends and sorted by PortNameLess; entries that occur twice both stay.
// Reading stops at the first value that cannot be read, or whose name is longer than 255
// characters or whose data is longer than 256 bytes; what was read before stays. No key, no
// names, and nothing is reported.
std::vector<std::string> SortedPortNames(TRegistryStore& store);

// Text order ignoring the case of a to z, character by character, so that digits compare as
// characters: COM1 < COM10 < COM2.
bool PortNameLess(std::string_view a, std::string_view b);

}  // namespace ortavo
