#pragma once
// Where ortavo-query's port settings come from: the window's settings file, then the
// command line's overrides.

#include "PortSettings.h"
#include "QueryOptions.h"

#include <string>

namespace ortavo::query {

// The window's settings file for a program at programPath: ortavo-check.INI in its folder,
// which is the window's own file wherever the two programs lie side by side.
std::string DefaultSettingsPath(const std::string& programPath);

// The file's settings over the window's defaults (a missing file gives the defaults), with
// each override in its place.
TPortSettings QuerySettings(const std::string& path, const TSettingsOverrides& overrides);

}  // namespace ortavo::query
