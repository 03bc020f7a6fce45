#include "PortList.h"

#include "Registry.h"
#include "SerialCommKey.h"

namespace ortavo::query {

std::vector<TListedPort> ListPorts(std::unique_ptr<TRegistryStore> store) {
    std::vector<TListedPort> ports;
    TRegistry registry(std::move(store));
    if (registry.OpenKeyReadOnly(kSerialCommKey)) {
        for (const std::string& name : registry.GetValueNames())
            ports.push_back({registry.ReadString(name), name});
    }
    registry.CloseKey();
    return ports;
}

}  // namespace ortavo::query
