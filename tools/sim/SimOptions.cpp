/*
 * Keeps mode names and modes in one table, so both lookups agree, and turns volts and a version
 * text into the values the device sends. Nothing here keeps state between calls.
 */
#include "tools/sim/SimOptions.h"

#include <array>
#include <cmath>
#include <utility>

namespace ortavo::sim {

namespace {

constexpr std::array<std::pair<SimMode, std::string_view>, 9> kModeNames{{
    {SimMode::Normal, "normal"},
    {SimMode::Silent, "silent"},
    {SimMode::OneByte, "one-byte"},
    {SimMode::Extra, "extra"},
    {SimMode::Split, "split"},
    {SimMode::Garbage, "garbage"},
    {SimMode::Flood, "flood"},
    {SimMode::Slow, "slow"},
    {SimMode::Script, "script"},
}};

}  // namespace

std::string_view SimModeName(SimMode mode) {
    for (const auto& [value, name] : kModeNames) {
        if (value == mode) {
            return name;
        }
    }
    // Reached only for a value outside the table, so a new mode needs its row there.
    return "?";
}

std::optional<SimMode> SimModeFromName(std::string_view name) {
    for (const auto& [value, text] : kModeNames) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::uint16_t VoltsToRaw(double volts) {
    const double raw = volts * 1024.0 / 6.0;
    // Clamp before rounding: converting an out-of-range double to an integer is undefined.
    if (!(raw > 0.0)) {
        // The negated test also catches NaN, for which every comparison is false.
        return 0;
    }
    if (raw >= 65535.0) {
        return 65535;
    }
    // 3.3 V gives 563.2 and so 563.
    return static_cast<std::uint16_t>(std::lround(raw));
}

std::string FirmwareLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return line;
}

}  // namespace ortavo::sim
