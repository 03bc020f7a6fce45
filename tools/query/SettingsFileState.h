#pragma once
// What lies at a settings file's path for ortavo-query, looked at without opening it: a
// reader must not open a device or wait on a FIFO just to learn that it is no settings file.

#include <string>

namespace ortavo::query {

struct TSettingsFileState {
    bool Exists = false;  // something is there (a symbolic link counts as its target)
    std::string Problem;  // why it cannot be read as a settings file; empty when it can
};

TSettingsFileState LookAtSettingsFile(const std::string& path);

}  // namespace ortavo::query
