#pragma once
// The key in which the system registers its serial ports: one value per port, its name
// the device's, its data the port name the device is assigned as.

namespace ortavo {

// As "Find COM-ports" opens it, with the trailing backslash.
inline constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM\\";

}  // namespace ortavo
