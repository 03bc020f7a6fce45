/*
 * Turns the options into slots: a rack file wins over everything else, otherwise one settings file
 * serves each port.
 */
#include "tools/query/Slot.h"

#include "tools/query/QuerySettings.h"
#include "tools/query/RackFile.h"

namespace ortavo::query {

std::vector<TSlot> SlotsOf(const TQueryOptions& options, const std::string& defaultSettingsPath) {
    if (options.RackPath)
        return RackSlots(*options.RackPath, options.Overrides);
    const auto file = SettingsFileToRead(options.SettingsPath, defaultSettingsPath);
    std::vector<TSlot> slots;
    if (options.Ports.size() <= 1) {
        TPortSettings settings = QuerySettings(file, options.Overrides);
        // Braces evaluate left to right, so the name is copied before settings is moved from.
        slots.push_back({settings.Port, std::move(settings)});
        return slots;
    }
    for (const std::string& port : options.Ports) {
        // A fresh copy per port: only Port differs between the slots.
        TSettingsOverrides overrides = options.Overrides;
        overrides.Port = port;
        slots.push_back({port, QuerySettings(file, overrides)});
    }
    return slots;
}

}  // namespace ortavo::query
