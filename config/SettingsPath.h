#pragma once
// Where the settings file lies: beside the program file, named after it.

#include <string>
#include <string_view>

namespace ortavo {

// The program file's path with the file name's extension (from its last period on) replaced
// by ".INI", or ".INI" appended when the file name has no period. Periods in folder names do
// not count.
std::string SettingsPathFor(std::string_view programPath);

// SettingsPathFor the running program (/proc/self/exe, or the module file name on Windows).
// Worked out afresh at every call, so call it at each load and store. Raises Exception when
// the program's path cannot be found.
std::string SettingsFilePath();

}  // namespace ortavo
