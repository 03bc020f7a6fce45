/*
 * Reads the registered serial ports from one registry key into a list, and formats a port with its
 * identity as one JSON object.
 */
#include "tools/query/PortList.h"

#include "tools/query/QueryReport.h"
#include "registry/Registry.h"
#include "registry/SerialCommKey.h"

namespace ortavo::query {

TPortList ListPorts(std::unique_ptr<TRegistryStore> store) {
    TPortList list;
    // Taken before the move: registry owns the store from the next line on, and this reference
    // still reaches it.
    const TRegistryStore& source = *store;
    TRegistry registry(std::move(store));
    if (registry.OpenKeyReadOnly(kSerialCommKey)) {
        for (const std::string& name : registry.GetValueNames())
            list.Ports.push_back({registry.ReadString(name), name});
    }
    // Asked after the reading, while registry still keeps the store alive.
    list.Unread = source.UnreadSource();
    registry.CloseKey();
    return list;
}

std::string PortJsonLine(const TListedPort& port, const TPortIdentity& identity) {
    return "{\"name\": " + JsonString(port.Name) +
           ", \"description\": " + JsonString(port.Description) + IdentityJsonMembers(identity) +
           "}";
}

}  // namespace ortavo::query
