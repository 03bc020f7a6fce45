#pragma once
// One query of one slot in a run over several ports: what the reports of a run (the JSON
// lines, the JUnit file, the CSV log) are made of. A run over one port is a run of one slot.

#include "tools/query/QueryResult.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ortavo::query {

// What the port listing knows of a slot's device, as (field, value) pairs in a fixed order:
// "vendor_id", "product_id", "serial", "manufacturer", "product", "interface", "bus_path",
// "by_id", "by_path", "driver", "type", "link"; on Windows "vendor_id", "product_id",
// "serial", "interface", "friendly_name", "hardware_id", "instance_id", "location",
// "location_path", "driver". A field the system does not know is absent.
using TIdentity = std::vector<std::pair<std::string, std::string>>;

struct TSlotQuery {
    std::string Slot;   // the slot's name: a rack file's section, or the port for --port
    std::string Port;   // the port as the slot names it
    TIdentity Identity;
    std::chrono::system_clock::time_point Started;  // when the query began, for the logs
    TQueryResult Result;
};

// The value of field in identity, or an empty text when it is absent.
inline std::string IdentityField(const TIdentity& identity, const std::string& field) {
    for (const auto& [name, value] : identity) {
        if (name == field)
            return value;
    }
    return {};
}

}  // namespace ortavo::query
