#pragma once
// One serial port as the registry's serial ports key shows it.

#include <string>

namespace ortavo {

struct TPortEntry {
    std::string name;  // tells the operator which device it is; unique within the key
    std::string port;  // the name the port component opens: ttyUSB0, or a full path
};

}  // namespace ortavo
