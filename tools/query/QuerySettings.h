#pragma once
// Where ortavo-query's port settings come from: the window's settings file, then the
// command line's overrides. The tool opens only a port that one of them names: the window's
// default port, COM1, is the host's first UART, which on many machines is the console.

#include "config/PortSettings.h"
#include "tools/query/QueryOptions.h"

#include <optional>
#include <string>

namespace ortavo::query {

// The window's settings file for a program at programPath: ortavo-check.INI in its folder,
// which is the window's own file wherever the two programs lie side by side.
std::string DefaultSettingsPath(const std::string& programPath);

// The settings file to read: named (--settings), or else defaultPath when something is there;
// none when nothing is. Raises EUsage with the reason when that file cannot be read as a
// settings file (missing when named, not a regular file, no read permission).
std::optional<std::string> SettingsFileToRead(const std::optional<std::string>& named,
                                              const std::string& defaultPath);

// The file's settings over the window's defaults (no file: the defaults), with each override
// in its place. Raises EUsage when neither the file nor the overrides name a port, or when
// the file could not be read after all (another program held its lock for the whole wait,
// stores kept replacing it, it is gone or no longer a regular file), with the reason.
TPortSettings QuerySettings(const std::optional<std::string>& path,
                            const TSettingsOverrides& overrides, const TLockWait& wait = {});

// The overrides of the line (all but the port) in their places.
void ApplyLineOverrides(TPortSettings& settings, const TSettingsOverrides& overrides);

// The window's defaults without their port, which only a file or --port may give.
TPortSettings DefaultsWithoutPort();

}  // namespace ortavo::query
