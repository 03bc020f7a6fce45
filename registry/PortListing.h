#pragma once
// The registered serial ports as "Find COM-ports" lists them: one item per value of the
// serial ports key, in the registry's order, unsorted.

#include "registry/RegistryStore.h"

#include <memory>
#include <string>
#include <vector>

namespace ortavo {

// Each item is the value's name, a carriage return, " assigned as: " and the value's data
// read as a string (possibly empty). No key gives no items. Raises ERegistryException at
// the first value that is not text or cannot be fetched; the store is released either way.
std::vector<std::string> PortListItems(std::unique_ptr<TRegistryStore> store);

}  // namespace ortavo
