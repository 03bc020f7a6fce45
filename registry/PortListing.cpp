/*
 * Reads the serial ports key through a TRegistry, which takes over the store, and formats one item
 * per value.
 */
#include "registry/PortListing.h"

#include "registry/Registry.h"
#include "registry/SerialCommKey.h"

namespace ortavo {

std::vector<std::string> PortListItems(std::unique_ptr<TRegistryStore> store) {
    std::vector<std::string> items;
    TRegistry registry(std::move(store));
    if (registry.OpenKeyReadOnly(kSerialCommKey)) {
        for (const std::string& name : registry.GetValueNames())
            items.push_back(name + '\r' + " assigned as: " + registry.ReadString(name));
    }
    // When ReadString raises, the registry's destructor closes the key instead.
    registry.CloseKey();
    return items;
}

}  // namespace ortavo
