#pragma once
// One place of a run: a port with its settings and the name every report gives it. A run over
// one port is a run of one slot.

#include "config/PortSettings.h"
#include "tools/query/QueryOptions.h"

#include <string>
#include <vector>

namespace ortavo::query {

struct TSlot {
    std::string Name;  // a rack file's section, or the port as --port or the file names it
    TPortSettings Settings;
};

// The run's slots in their order: a rack file's sections (RackSlots), one per --port given
// more than once (each over the settings file), or the one port of the settings file and
// --port. defaultSettingsPath: the settings file read when --settings names none. Raises
// EUsage as QuerySettings and RackSlots do.
std::vector<TSlot> SlotsOf(const TQueryOptions& options, const std::string& defaultSettingsPath);

}  // namespace ortavo::query
