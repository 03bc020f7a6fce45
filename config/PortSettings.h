#pragma once
// The port's basic settings in the settings file: section "ComPort", keys "Port",
// "BaudRate", "CustomBaudRate" (only while the rate is custom), "StopBits", "DataBits",
// "Parity" and "FlowControl", spelt with the value texts of ValueTexts.h. No other key of the
// file is read or changed.

#include <string>

namespace ortavo {

class TComPort;

inline constexpr const char* kPortSettingsSection = "ComPort";

// Reads the keys into port in one batch, key after key, each with the port's current value
// as fallback (the custom rate falls back to 9600). A missing file, section or key is no
// error. Raises EComPort code 17 "Failed to load settings" when setting a value fails (an
// open port that cannot be reopened under the name read) or closing the batch fails; what
// was set before stays set and the batch is closed either way.
void LoadPortSettings(TComPort& port, const std::string& path);

// Writes the keys from port, each at once. Raises EComPort code 16 "Failed to store
// settings" at the first key that cannot be written; the keys before it stay written.
void StorePortSettings(TComPort& port, const std::string& path);

}  // namespace ortavo
