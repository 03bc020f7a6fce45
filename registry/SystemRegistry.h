#pragma once
// The registry of the system the program runs on.

#include "registry/RegistryStore.h"

#include <functional>
#include <memory>

namespace ortavo {

// Makes a fresh store for one use: the port listing and the setup dialog each take one and
// release it when done. Tests hand their own in its place.
using TRegistrySource = std::function<std::unique_ptr<TRegistryStore>()>;

// Windows: the system registry. Linux: the serial ports from /sys and /dev, then the
// virtual ports of VirtualPorts.h.
std::unique_ptr<TRegistryStore> OpenSystemRegistry();

}  // namespace ortavo
